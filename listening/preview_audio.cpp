#include "listening/preview_audio.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "listening/ogg_vorbis_stream.h"
#include "listening/preview_error.h"

namespace tembrio {

namespace {

// Writes `frames` of `count` planes into `first` and, when given, `second`: every even plane
// mixed into the first, every odd one into the second (a mono output takes them all), each
// value clamped to [-1, 1] (a NaN of a damaged stream comes out as -1: the comparisons are
// written so that it never passes).
float clean(float v) { return std::max(-1.0f, std::min(v, 1.0f)); }

void fold_channels(float* const* planes, int count, std::size_t frames, float* first,
                   float* second) {
    if (second != nullptr && count == 2) {
        for (std::size_t f = 0; f < frames; ++f) first[f] = clean(planes[0][f]);
        for (std::size_t f = 0; f < frames; ++f) second[f] = clean(planes[1][f]);
        return;
    }
    const int outputs = second != nullptr ? 2 : 1;
    float* out[2] = {first, second};
    for (int o = 0; o < outputs; ++o) {
        const int mixed = (count - o + outputs - 1) / outputs;  // planes o, o + outputs, ...
        std::fill(out[o], out[o] + frames, 0.0f);
        for (int c = o; c < count; c += outputs) {
            for (std::size_t f = 0; f < frames; ++f) out[o][f] += clean(planes[c][f]);
        }
        if (mixed > 1) {
            for (std::size_t f = 0; f < frames; ++f) out[o][f] /= float(mixed);
        }
    }
}

}  // namespace

PreviewAudio decode_preview(const QString& path, double max_seconds) {
    OggVorbisStream stream(path);
    return decode_preview(stream, max_seconds);
}

PreviewAudio decode_preview(OggVorbisStream& stream, double max_seconds) {
    // A preview at twice the analysis rate or more is decoded at half its rate: nothing above
    // the analysis rate's band is kept anyway, and the decoder then skips synthesising it.
    const int file_rate = stream.sample_rate();
    if (file_rate / 2 >= ANALYSIS_RATE) stream.set_half_rate(true);
    const int rate = stream.sample_rate();
    const bool stereo = stream.channels() > 1;
    const auto wanted = std::size_t(std::max(0.0, max_seconds) * rate);
    std::vector<float> first, second;
    if (stream.total_frames() > 0) {
        first.reserve(std::min(wanted, std::size_t(stream.total_frames())));
        if (stereo) second.reserve(first.capacity());
    }
    while (first.size() < wanted && !stream.at_end()) {
        float** planes = nullptr;
        int count = 0;
        const auto got = std::size_t(stream.read_planes(
            &planes, &count, int(std::min<std::size_t>(wanted - first.size(), 4096))));
        if (got == 0) continue;
        const std::size_t at = first.size();
        first.resize(at + got);
        if (stereo) second.resize(at + got);
        fold_channels(planes, count, got, first.data() + at, stereo ? second.data() + at : nullptr);
    }
    if (first.empty()) throw PreviewError("试听文件没有音频");
    PreviewAudio audio;
    audio.source_rate = file_rate;
    audio.source_channels = stream.channels();
    audio.first = resample_mono(first, rate, ANALYSIS_RATE);
    if (stereo) audio.second = resample_mono(second, rate, ANALYSIS_RATE);
    return audio;
}

std::vector<float> resample_mono(std::span<const float> samples, int rate, int out_rate) {
    if (rate == out_rate || samples.empty()) return {samples.begin(), samples.end()};
    const double ratio = double(out_rate) / double(rate);
    std::vector<float> out(std::size_t(std::ceil(double(samples.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = long(samples.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    // Linear interpolation: libsamplerate's band-limited converters cost several times the
    // decoding (its fastest sinc 12 ms for a 5 s stereo preview), and on the corpus's 48 kHz
    // copies they changed no figure: what they would keep out lies in the top of the band.
    const int rc = src_simple(&data, SRC_LINEAR, 1);
    if (rc != 0) {
        throw PreviewError(std::string("试听文件的采样率无法转换（") + src_strerror(rc) + "）");
    }
    out.resize(std::size_t(data.output_frames_gen));
    return out;
}

}  // namespace tembrio
