#pragma once

#include <QString>
#include <cstddef>
#include <span>
#include <vector>

namespace tembrio {

// The rate every preview is analysed at: previews at other rates are converted first, so that
// frames, bands and envelope steps mean the same time and frequency for all of them.
inline constexpr int ANALYSIS_RATE = 44100;
// Of a longer preview only its start is analysed (previews run a few seconds; a long one would
// cost the phase time without changing what the sound is).
inline constexpr double MAX_ANALYSED_SECONDS = 12.0;

// One preview decoded for analysis: its channels mixed to mono, at ANALYSIS_RATE.
struct PreviewAudio {
    std::vector<float> samples;
    int source_rate = 0;
    int source_channels = 0;
};

// Decodes the Ogg Vorbis preview at `path`, at most its first `max_seconds`. Throws
// PreviewError (the reason in Chinese) when the file cannot be read, is not Ogg Vorbis, has an
// impossible rate or a damaged stream, or holds no sample at all.
PreviewAudio decode_preview(const QString& path, double max_seconds = MAX_ANALYSED_SECONDS);
// The same from a stream opened already (at its start).
class OggVorbisStream;
PreviewAudio decode_preview(OggVorbisStream& stream, double max_seconds = MAX_ANALYSED_SECONDS);

// Converts mono samples from `rate` to `out_rate` (band-limited, libsamplerate); the samples
// as they are when the rates are equal.
std::vector<float> resample_mono(std::span<const float> samples, int rate, int out_rate);

}  // namespace tembrio
