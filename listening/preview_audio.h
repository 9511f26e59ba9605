#pragma once

#include <QString>
#include <cstddef>
#include <span>
#include <vector>

namespace tembrio {

// The rate every preview is analysed at: previews at other rates are converted first, so that
// frames, bands and envelope steps mean the same time and frequency for all of them. Half of
// the common 44.1 kHz: the band up to 11 kHz holds what tells sounds apart, and a preview at
// 44.1 kHz or more is decoded at half its rate straight away (the cheaper half of decoding).
inline constexpr int ANALYSIS_RATE = 22050;
// Of a longer preview only its start is analysed (previews run a few seconds; a long one would
// cost the phase time without changing what the sound is).
inline constexpr double MAX_ANALYSED_SECONDS = 12.0;

// One preview decoded for analysis, at ANALYSIS_RATE: a mono preview's channel, or a stereo one's
// left and right (of a preview with more channels, the even ones mixed into the first and the
// odd ones into the second), of one length. The channels are kept apart because the analysis
// averages their spectra: the spectrum of a mix would change with the phase between them, which
// a low-quality encoder does not keep.
struct PreviewAudio {
    std::vector<float> first;
    std::vector<float> second;  // empty for a mono preview
    int source_rate = 0;        // the file's
    int source_channels = 0;
};

// Decodes the Ogg Vorbis preview at `path`, at most its first `max_seconds` (a preview at 44.1
// kHz or more decoded at half its rate). Throws
// PreviewError (the reason in Chinese) when the file cannot be read, is not Ogg Vorbis, has an
// impossible rate or a damaged stream, or holds no sample at all.
PreviewAudio decode_preview(const QString& path, double max_seconds = MAX_ANALYSED_SECONDS);
// The same from a stream opened already (at its start).
class OggVorbisStream;
PreviewAudio decode_preview(OggVorbisStream& stream, double max_seconds = MAX_ANALYSED_SECONDS);

// Converts mono samples from `rate` to `out_rate` (linear interpolation, libsamplerate); the
// samples as they are when the rates are equal.
std::vector<float> resample_mono(std::span<const float> samples, int rate, int out_rate);

}  // namespace tembrio
