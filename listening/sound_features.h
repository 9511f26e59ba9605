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
//          first local maximum within 10 dB of its highest point), and the frequencies below
//          which 5%, 50% and 95% of its energy lie (each as log2 Hz)
//   50-57  crest factor (dB, highest bin over the mean) in eight octave bands from 20 Hz up,
//          mean over the active frames
//   58     share of the power in spectral peaks, mean over the active frames
//   59     where the energy lies in time (s from the start, the envelope's centre of mass)
//   60     flatness of the frames just after an onset less that of the others (dB: breath,
//          hammer and pick noise)
//
// Each entry is stored as its place among the same entry of a reference corpus (the General
// MIDI programs rendered through FluidR3, tools/listening_corpus.py fit): 0 at the corpus's
// lowest value, 1 at its highest, linear between its octiles, and a little beyond 0 or 1 (at
// most one octile's width) outside its range. So every entry spreads alike, and no long tail
// (one sound's steep slope, another's many onsets) outweighs the rest in a distance.
inline constexpr int FEATURE_COUNT = 61;
inline constexpr int SCALE_KNOTS = 9;  // the corpus's minimum, octiles and maximum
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
    SoundVector vector{};  // scaled as above
    SoundVector raw{};     // the same before scaling, in the units above
    SoundDescriptors descriptors;
};

// The place of `value` among `knots` (SCALE_KNOTS values in rising order), as the vector's
// entries are scaled: knot i at i / (SCALE_KNOTS - 1), a value equal to several knots at their
// middle, tails bounded by one knot step beyond 0 and 1.
float scale_to_knots(float value, std::span<const float, SCALE_KNOTS> knots);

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
