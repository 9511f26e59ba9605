#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace tembrio {

// What a preview sounds like, in numbers, from classic signal processing over its mono samples
// at ANALYSIS_RATE (preview_audio.h). Before measuring, the clip is scaled to a peak of 1 (the
// gain of a preview says nothing about its sound), its leading silence (below -50 dB of the peak)
// is cut and one hop of silence is put before it (every clip starts from silence, as a played
// note does), and every power spectrum is floored at -80 dB (so hiss and Vorbis noise below
// that weigh nothing).
//
// The vector, in this order (frames of 2048 samples: the envelope of all of them, a hop of 1024
// apart, the spectra of every second one; "active" frames are those within 40 dB of the loudest
// one):
//   0-25   MFCC 1-13 (40 mel bands, 30 Hz-16 kHz, in dB): mean over the active frames, then
//          their spread (standard deviation)
//   26-39  spectral centroid, 85% roll-off, bandwidth (each as log2 Hz), flatness (dB), flux
//          (mean rise of the dB spectrum from the frame before), zero-crossing rate, share of
//          the energy above 4 kHz: mean over the active frames, then their spread
//   40-45  envelope of the frame energies (dB): rise (s from the start to within 3 dB of the
//          loudest frame), first attack (s to within 3 dB of the loudest frame of the first
//          0.5 s), median slope (dB/s, of 0.2 s stretches above -60 dB), slope of the longest
//          event between two onsets (dB/s), onsets a second, share of the active frames
//   46-49  long-term spectrum (mean power of the active frames): its lowest strong peak (the
//          first local maximum within 20 dB of its highest point), and the frequencies below
//          which 5%, 50% and 95% of its energy lie (each as log2 Hz)
inline constexpr int FEATURE_COUNT = 50;
using SoundVector = std::array<float, FEATURE_COUNT>;

// A few named values a person reads: the median envelope slope (percussive sounds decay, held
// ones keep their level), the lowest strong peak (register), the mean spectral centroid
// (brightness) and the mean spectral flatness (noisiness: 0 dB white noise, far below for a
// tone).
struct SoundDescriptors {
    float decay_db_per_s = 0;
    float low_peak_hz = 0;
    float centroid_hz = 0;
    float flatness_db = 0;

    friend bool operator==(const SoundDescriptors&, const SoundDescriptors&) = default;
};

struct SoundAnalysis {
    SoundVector vector{};
    SoundDescriptors descriptors;
};

// The short English name of every vector entry, by index (for `info --json` and the evaluation).
std::string_view feature_name(int index);

// Computes the analysis of clips, one at a time; holds its FFT plan and buffers, so each thread
// uses its own.
class SoundAnalyser {
public:
    SoundAnalyser();
    ~SoundAnalyser();
    SoundAnalyser(const SoundAnalyser&) = delete;
    SoundAnalyser& operator=(const SoundAnalyser&) = delete;

    // `samples`: mono at ANALYSIS_RATE. A silent or empty clip gives the analysis of silence
    // (every spectrum at the floor); no value is ever NaN or infinite.
    SoundAnalysis analyse(std::span<const float> samples);
    // A stereo clip, its channels at ANALYSIS_RATE (`second` empty: mono): measured on the
    // mean of the channels' power spectra and energies, so the phase between them changes
    // nothing (a copy of a preview whose encoder kept less of the stereo image sounds the same).
    SoundAnalysis analyse(std::span<const float> first, std::span<const float> second);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
