#include "app/audio/pcm_converter.h"

#include <algorithm>
#include <cmath>

namespace tembrio {

PcmConverter::PcmConverter(int in_rate, int in_channels, int out_rate, int out_channels)
    : in_channels_(in_channels),
      out_channels_(out_channels),
      step_(double(in_rate) / double(out_rate)) {}

void PcmConverter::map_channels(const float* in, float* out) const {
    if (out_channels_ == 1 && in_channels_ > 1) {
        float sum = 0;
        for (int c = 0; c < in_channels_; ++c) sum += in[c];
        out[0] = sum / float(in_channels_);
        return;
    }
    for (int c = 0; c < out_channels_; ++c) {
        if (in_channels_ == 1) {
            out[c] = in[0];
        } else {
            out[c] = c < in_channels_ ? in[c] : 0.0f;
        }
    }
}

void PcmConverter::push(const float* in, qint64 frames, std::vector<float>& out) {
    if (frames <= 0) return;
    const qint64 held = held_.empty() ? 0 : 1;
    const qint64 count = held + frames;
    mapped_.resize(size_t(count * out_channels_));
    std::copy(held_.begin(), held_.end(), mapped_.begin());
    for (qint64 f = 0; f < frames; ++f) {
        map_channels(in + f * in_channels_, mapped_.data() + (held + f) * out_channels_);
    }

    // Every output frame that lies between two known input frames.
    for (;;) {
        const auto at = qint64(std::floor(position_));
        if (at + 1 >= count) break;
        const float weight = float(position_ - double(at));
        const float* a = mapped_.data() + at * out_channels_;
        const float* b = a + out_channels_;
        for (int c = 0; c < out_channels_; ++c) out.push_back(a[c] + (b[c] - a[c]) * weight);
        position_ += step_;
    }
    held_.assign(mapped_.end() - out_channels_, mapped_.end());
    position_ -= double(count - 1);
}

void PcmConverter::finish(std::vector<float>& out) {
    if (!held_.empty() && position_ < 1e-9) out.insert(out.end(), held_.begin(), held_.end());
    held_.clear();
    position_ = 0;
}

}  // namespace tembrio
