#include "listening/preview_audio.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "listening/ogg_vorbis_stream.h"
#include "listening/preview_error.h"

namespace tembrio {

PreviewAudio decode_preview(const QString& path, double max_seconds) {
    OggVorbisStream stream(path);
    return decode_preview(stream, max_seconds);
}

PreviewAudio decode_preview(OggVorbisStream& stream, double max_seconds) {
    stream.set_sample_type(OggVorbisStream::SampleType::float32);
    const int channels = stream.channels();
    const auto wanted = std::size_t(std::max(0.0, max_seconds) * stream.sample_rate());
    std::vector<float> mono;
    if (stream.total_frames() > 0) {
        mono.reserve(std::min(wanted, std::size_t(stream.total_frames())));
    }
    std::vector<float> block(std::size_t(4096) * std::size_t(channels));
    while (mono.size() < wanted && !stream.at_end()) {
        const qint64 got = stream.read(reinterpret_cast<char*>(block.data()),
                                       qint64(block.size() * sizeof(float)));
        const qint64 frames = got / stream.bytes_per_frame();
        for (qint64 f = 0; f < frames && mono.size() < wanted; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += block[std::size_t(f * channels + c)];
            mono.push_back(sum / float(channels));
        }
    }
    if (mono.empty()) throw PreviewError("试听文件没有音频");
    PreviewAudio audio;
    audio.source_rate = stream.sample_rate();
    audio.source_channels = channels;
    audio.samples = resample_mono(mono, stream.sample_rate(), ANALYSIS_RATE);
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
    // decoding, and what they would keep out (images above 20 kHz of a preview at another rate)
    // lies above the bands the analysis weighs.
    const int rc = src_simple(&data, SRC_LINEAR, 1);
    if (rc != 0) {
        throw PreviewError(std::string("试听文件的采样率无法转换（") + src_strerror(rc) + "）");
    }
    out.resize(std::size_t(data.output_frames_gen));
    return out;
}

}  // namespace tembrio
