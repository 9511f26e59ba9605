/*
 * Turns a decoded clip into a fixed-length vector of sound features plus a few readable
 * descriptors. SoundAnalyser::analyse normalises the clip, measures an envelope over all frames,
 * transforms a subset of the frames that are loud enough, and derives timbre, envelope, onset and
 * long-term spectrum figures from these. The raw figures are kept, then each is mapped through its
 * own knots by scale_to_knots. Position in the vector is the shared contract: NAMES, the writes in
 * analyse and FEATURE_KNOTS must use the same order. Impl holds the FFT plan, the tables and
 * scratch buffers that each call overwrites, so one analyser cannot run two analyses at once.
 */
#include "listening/sound_features.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

#include "listening/preview_audio.h"

namespace tembrio {

namespace {

#include "listening/sound_feature_scale.inc"

constexpr int FRAME = 1024;  // 46 ms
constexpr int HOP = 512;
// A real transform of 1024 samples has 513 distinct bins, from 0 Hz to half the analysis rate,
// 21.5 Hz apart.
constexpr int BINS = FRAME / 2 + 1;
constexpr double BIN_HZ = double(ANALYSIS_RATE) / FRAME;
// One envelope step, about 23.2 ms; slopes per frame are divided by it to give dB per second.
constexpr double FRAME_SECONDS = double(HOP) / ANALYSIS_RATE;
constexpr float FLOOR = 1e-8f;  // -80 dB
// Must stay 10 log10 of FLOOR, as db() stops at the one and the envelope is clipped at the other.
constexpr float FLOOR_DB = -80.0f;
constexpr int MEL_BANDS = 40;
constexpr double MEL_LOW_HZ = 30.0;
constexpr double MEL_HIGH_HZ = 10500.0;
constexpr int MFCC = 13;
// Relative to the clip's peak sample: an amplitude of about 0.0032 of it.
constexpr double LEADING_SILENCE_DB = -50.0;
// This and AUDIBLE_DB are relative to the clip's loudest frame, which the envelope puts at 0 dB.
// Active frames feed the spectral figures, audible ones the slopes and onsets.
constexpr float ACTIVE_DB = -40.0f;
constexpr float AUDIBLE_DB = -60.0f;
constexpr double HIGH_BAND_HZ = 4000.0;
// The spectra are taken of every second frame (a frame's length apart): their means and spreads
// come out the same at half the cost; the envelope keeps every hop.
constexpr std::size_t SPECTRUM_STRIDE = 3;
constexpr int SLOPE_FRAMES = 9;  // about 0.2 s
constexpr int SLOPE_STEP = 4;
constexpr float ONSET_RISE_DB = 6.0f;
// The octave bands the crest factor is measured in, as bins: 20-130 Hz, 130-260 Hz, ...,
// 8.3-11 kHz.
constexpr int CREST_BANDS = 8;
constexpr int CREST_EDGES[CREST_BANDS + 1] = {1, 6, 12, 24, 48, 96, 192, 384, BINS};
constexpr int ONSET_FRAMES = 3;
// The register descriptor takes the lowest peak within 20 dB of the long-term spectrum's
// highest point; the vector one within 10 dB, which a low rumble at the threshold's edge (a
// piano's, rendered at another rate) does not move.
constexpr float LOW_PEAK_DB = 20.0f;
constexpr float STRONG_PEAK_DB = 10.0f;  // the frames from an onset on that count as its attack

// Entry i names vec[i] as analyse fills it: 0-25 the MFCC figures, 26-39 the spectral shape, 40-45
// the envelope, 46-49 the long-term spectrum, 50-58 crests and peak share, 59-60 the energy's
// centre and the attack flatness. Moving a name means moving its write and its knots too.
constexpr std::string_view NAMES[FEATURE_COUNT] = {"mfcc1_mean",
                                                   "mfcc2_mean",
                                                   "mfcc3_mean",
                                                   "mfcc4_mean",
                                                   "mfcc5_mean",
                                                   "mfcc6_mean",
                                                   "mfcc7_mean",
                                                   "mfcc8_mean",
                                                   "mfcc9_mean",
                                                   "mfcc10_mean",
                                                   "mfcc11_mean",
                                                   "mfcc12_mean",
                                                   "mfcc13_mean",
                                                   "mfcc1_spread",
                                                   "mfcc2_spread",
                                                   "mfcc3_spread",
                                                   "mfcc4_spread",
                                                   "mfcc5_spread",
                                                   "mfcc6_spread",
                                                   "mfcc7_spread",
                                                   "mfcc8_spread",
                                                   "mfcc9_spread",
                                                   "mfcc10_spread",
                                                   "mfcc11_spread",
                                                   "mfcc12_spread",
                                                   "mfcc13_spread",
                                                   "centroid_mean",
                                                   "rolloff_mean",
                                                   "bandwidth_mean",
                                                   "flatness_mean",
                                                   "flux_mean",
                                                   "zcr_mean",
                                                   "high_share_mean",
                                                   "centroid_spread",
                                                   "rolloff_spread",
                                                   "bandwidth_spread",
                                                   "flatness_spread",
                                                   "flux_spread",
                                                   "zcr_spread",
                                                   "high_share_spread",
                                                   "rise",
                                                   "first_attack",
                                                   "median_slope",
                                                   "longest_event_slope",
                                                   "onset_rate",
                                                   "active_share",
                                                   "low_peak",
                                                   "energy_5",
                                                   "energy_50",
                                                   "energy_95",
                                                   "crest_20",
                                                   "crest_130",
                                                   "crest_260",
                                                   "crest_520",
                                                   "crest_1k",
                                                   "crest_2k",
                                                   "crest_4k",
                                                   "crest_8k",
                                                   "peak_share",
                                                   "energy_centre",
                                                   "onset_flatness"};

// The two are inverses, used to space the band edges evenly in mel and bring them back to Hz; 700
// Hz is about 781 mel.
double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hz_of_mel(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

// 10 log10 of a power at or above the floor, to about 0.001 dB: the exponent from the float's
// bits, the mantissa's logarithm from a polynomial (the spectra take one a bin and frame).
float db(float power) {
    // Raising to the floor also keeps zero and subnormal values out, whose exponent bits would not
    // fit the steps below.
    const float x = std::max(power, FLOOR);
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;  // the mantissa as a float in [1, 2)
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // log2(m) on [1, 2), minimax of degree 5.
    const float t = m - 1.0f;
    // The polynomial is 0 at t = 0 and 1 at t = 1 (to rounding), so the result runs on smoothly
    // from one exponent to the next.
    const float log2_m =
        t * (1.4425449f +
             t * (-0.7181452f +
                  t * (0.4575485f + t * (-0.2779042f + t * (0.1217970f + t * -0.0258411f)))));
    // The factor is 10 log10(2). A power of 0.25 has exponent -2 and mantissa 1, which gives -6.02
    // dB.
    return 3.0102999566f * (float(exponent) + log2_m);
}
// Frequencies enter the vector in octaves; anything below 1 Hz, including 0, becomes 0 rather than
// a negative number or minus infinity.
float log2_hz(double hz) { return float(std::log2(std::max(hz, 1.0))); }

// Running mean and population standard deviation without storing the values. With no value both
// are 0, and with one the spread is 0.
struct Stat {
    double sum = 0, squares = 0;
    int count = 0;
    void add(double v) {
        sum += v;
        squares += v * v;
        ++count;
    }
    double mean() const { return count ? sum / count : 0.0; }
    double spread() const {
        if (count < 2) return 0.0;
        const double m = mean();
        // Rounding can make the variance of nearly equal values slightly negative, which the
        // square root would turn into a NaN.
        return std::sqrt(std::max(0.0, squares / count - m * m));
    }
};

// Least-squares slope of values[first, last) against their index.
double slope(const std::vector<float>& values, std::size_t first, std::size_t last) {
    const double n = double(last - first);
    if (n < 2) return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = first; i < last; ++i) {
        // Counting x from `first` keeps the sums small and does not alter the slope. For 0, -1, -2
        // the sums are sx 3, sy -3, sxx 5, sxy -5, so the result is (-15 + 9) / 6 = -1 per index.
        const double x = double(i - first), y = values[i];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

// Copies `in` to `out`, every non-finite value silenced; gives the highest magnitude. Eight lanes
// side by side, as below.
float copy_finite(std::span<const float> in, float* out) {
    float lanes[8] = {};
    std::size_t i = 0;
    const auto take = [&](std::size_t at, float& lane) {
        const float s = in[at];
        const float magnitude = std::fabs(s);
        // A NaN fails this comparison as an infinity does, so one test catches both.
        const bool finite = magnitude <= std::numeric_limits<float>::max();
        out[at] = finite ? s : 0.0f;
        lane = std::max(lane, finite ? magnitude : 0.0f);
    };
    for (; i + 8 <= in.size(); i += 8) {
        for (std::size_t j = 0; j < 8; ++j) take(i + j, lanes[j]);
    }
    // The samples left over after the groups of eight go through the first lane.
    for (; i < in.size(); ++i) take(i, lanes[0]);
    return *std::max_element(std::begin(lanes), std::end(lanes));
}

// The energy of one frame of `x` through `window`; eight sums side by side, which the compiler
// keeps in vector registers.
float windowed_energy(const float* x, const float* window) {
    float sums[8] = {};
    // Takes the whole frame in steps of eight without a remainder loop, so FRAME has to stay a
    // multiple of 8.
    for (int n = 0; n < FRAME; n += 8) {
        for (int j = 0; j < 8; ++j) {
            const float v = x[n + j] * window[n + j];
            sums[j] += v * v;
        }
    }
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
           ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// Sign changes between each sample of [x, x + HOP) and the one before it (a zero of either sign
// counts as positive).
int count_crossings(const float* x) {
    int count = 0;
    // Reads x[-1] at n = 0, so the caller must pass a pointer with a sample before it.
    for (int n = 0; n < HOP; ++n) count += int(x[n] < 0.0f) ^ int(x[n - 1] < 0.0f);
    return count;
}

// The sum of 10 log10 over a spectrum's bins (each at or above the floor): the logarithm of
// products of eight bins (at least 1e-64 each, within a double's range), not one a bin.
double sum_of_db(const float* power) {
    double sum = 0;
    int k = 0;
    for (; k + 8 <= BINS; k += 8) {
        double product = 1;
        for (int j = 0; j < 8; ++j) product *= double(power[k + j]);
        sum += std::log10(product);
    }
    // 513 bins make 64 groups of eight and one bin over, which is taken here.
    for (; k < BINS; ++k) sum += std::log10(double(power[k]));
    return 10.0 * sum;
}

// Of one power spectrum: the crest factor of each octave band (its highest bin over its mean, in
// dB: high for a tone, near 0 for noise; a valley's noise, as a low-quality encoder adds, barely
// moves it), and the share of the power in the bins that are peaks (at least their two
// neighbours on each side).
void measure_peaks(const float* power, double total, std::array<Stat, CREST_BANDS>& crest,
                   Stat& peak_share) {
    for (int b = 0; b < CREST_BANDS; ++b) {
        float highest = 0;
        double sum = 0;
        for (int k = CREST_EDGES[b]; k < CREST_EDGES[b + 1]; ++k) {
            highest = std::max(highest, power[k]);
            sum += power[k];
        }
        // Powers must have been raised to FLOOR already, so the mean is above zero. The highest
        // possible crest depends on the band's width: about 7 dB for the five bins of the first
        // band, 21 dB for the 129 of the last. Values compare within one band, not between bands.
        const double mean = sum / (CREST_EDGES[b + 1] - CREST_EDGES[b]);
        crest[std::size_t(b)].add(10.0 * std::log10(double(highest) / mean));
    }
    double in_peaks = 0;
    // Two bins at either end are left out because the test looks two bins to each side.
    for (int k = 2; k < BINS - 2; ++k) {
        const float p = power[k];
        // Bins at the floor are excluded, otherwise a flat stretch of silence would pass as a row
        // of peaks.
        if (p > FLOOR && p >= power[k - 1] && p >= power[k + 1] && p >= power[k - 2] &&
            p >= power[k + 2]) {
            in_peaks += p;
        }
    }
    peak_share.add(in_peaks / total);
}

// One triangular filter of the mel bank: weights[i] applies to bin first + i, so bins outside the
// triangle cost nothing.
struct MelBand {
    int first = 0;
    std::vector<float> weights;
};

}  // namespace

// Maps a value to its place among the ascending knots: the first gives 0, the last 1, with linear
// interpolation between neighbours. The value must be finite, which analyse sees to before
// calling.
float scale_to_knots(float value, std::span<const float, SCALE_KNOTS> knots) {
    constexpr float STEP = 1.0f / (SCALE_KNOTS - 1);
    const float first = knots.front(), last = knots.back();
    const float width = (last - first) * STEP;  // of a knot step, on average
    if (!(width > 0)) return 0.5f;              // an entry the corpus never varied
    // Outside the knots the result bends towards a limit one step away, so an extreme value cannot
    // dominate a distance. One average knot step above the last knot gives 1 + 0.63 STEP; the
    // result stays within [-STEP, 1 + STEP].
    if (value < first) return -STEP * (1.0f - std::exp(-(first - value) / width));
    if (value > last) return 1.0f + STEP * (1.0f - std::exp(-(value - last) / width));
    const auto low = std::lower_bound(knots.begin(), knots.end(), value);
    const auto high = std::upper_bound(low, knots.end(), value);
    // The value equals one or more knots and takes the middle of their positions. If knots 3, 4
    // and 5 are equal, low is 3 and high is 6, giving (3 + 6 - 1) / 2 = 4 steps.
    if (low != high) return STEP * 0.5f * float((low - knots.begin()) + (high - knots.begin()) - 1);
    // No knot equals the value and it lies above the first, so low is at least 1 and the two knots
    // differ: neither the index nor the division can go wrong.
    const auto i = std::size_t(low - knots.begin()) - 1;  // knots[i] < value < knots[i + 1]
    return STEP * (float(i) + (value - knots[i]) / (knots[i + 1] - knots[i]));
}

// An index outside the range gives an empty name instead of reading past the table.
std::string_view feature_name(int index) {
    return index >= 0 && index < FEATURE_COUNT ? NAMES[index] : std::string_view();
}

// The window, mel bands and DCT rows are built once and then only read; input, spectrum, power and
// long_term are working space that analyse overwrites.
struct SoundAnalyser::Impl {
    kiss_fftr_cfg plan = nullptr;
    std::vector<float> window = std::vector<float>(FRAME);
    std::vector<MelBand> bands;
    std::vector<float> dct;  // MFCC x MEL_BANDS
    std::vector<float> input = std::vector<float>(FRAME);
    std::vector<kiss_fft_cpx> spectrum = std::vector<kiss_fft_cpx>(BINS);
    std::vector<float> power = std::vector<float>(BINS);
    std::vector<double> long_term = std::vector<double>(BINS);

    Impl() {
        // The second argument selects the forward transform. kiss_fftr needs an even length, and
        // with no memory passed in it allocates the plan, which the destructor frees.
        plan = kiss_fftr_alloc(FRAME, 0, nullptr, nullptr);
        double window_sum = 0;
        for (int n = 0; n < FRAME; ++n) {
            window[std::size_t(n)] =
                float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / FRAME));
            window_sum += window[std::size_t(n)];
        }
        // A full-scale sine gives a peak bin near 1 (0 dB).
        const float scale = float(2.0 / window_sum);
        for (float& w : window) w *= scale;

        const double low = mel(MEL_LOW_HZ), high = mel(MEL_HIGH_HZ);
        std::vector<double> edges(MEL_BANDS + 2);
        // Band b uses edges b, b + 1 and b + 2 as its left, centre and right, so neighbouring
        // triangles overlap and MEL_BANDS bands need two extra edges. The first band runs from 30
        // to about 134 Hz with its top near 80 Hz, which covers bins 2 to 6.
        for (int i = 0; i < MEL_BANDS + 2; ++i) {
            edges[std::size_t(i)] = hz_of_mel(low + (high - low) * i / (MEL_BANDS + 1));
        }
        for (int b = 0; b < MEL_BANDS; ++b) {
            const double left = edges[std::size_t(b)], centre = edges[std::size_t(b) + 1],
                         right = edges[std::size_t(b) + 2];
            MelBand band;
            band.first = int(std::ceil(left / BIN_HZ));
            const int last = std::min(BINS - 1, int(std::floor(right / BIN_HZ)));
            for (int k = band.first; k <= last; ++k) {
                const double f = k * BIN_HZ;
                const double w =
                    f <= centre ? (f - left) / (centre - left) : (right - f) / (right - centre);
                band.weights.push_back(float(std::max(0.0, w)));
            }
            // A band narrower than a bin takes the bin nearest its centre.
            const bool empty = std::none_of(band.weights.begin(), band.weights.end(),
                                            [](float w) { return w > 0; });
            if (empty) {
                band.first = std::clamp(int(std::lround(centre / BIN_HZ)), 0, BINS - 1);
                band.weights = {1.0f};
            }
            bands.push_back(std::move(band));
        }
        dct.resize(std::size_t(MFCC) * MEL_BANDS);
        // Starts at the cosine for j + 1, leaving out the constant term. Every row then sums to
        // zero over the bands, so the same dB offset on all bands leaves the coefficients as they
        // are.
        for (int j = 0; j < MFCC; ++j) {
            for (int m = 0; m < MEL_BANDS; ++m) {
                dct[std::size_t(j * MEL_BANDS + m)] =
                    float(std::sqrt(2.0 / MEL_BANDS) *
                          std::cos(std::numbers::pi * (j + 1) * (m + 0.5) / MEL_BANDS));
            }
        }
    }
    ~Impl() { kiss_fftr_free(plan); }
};

SoundAnalyser::SoundAnalyser() : impl_(std::make_unique<Impl>()) {}
SoundAnalyser::~SoundAnalyser() = default;

SoundAnalysis SoundAnalyser::analyse(std::span<const float> samples) {
    // An empty second span marks the clip as mono.
    return analyse(samples, {});
}

// The steps depend on each other: normalising fixes the frame grid, the envelope decides which
// frames are transformed, and the onsets found in the envelope later split the per-frame flatness.
SoundAnalysis SoundAnalyser::analyse(std::span<const float> first, std::span<const float> second) {
    Impl& m = *impl_;
    const std::span<const float> given[2] = {first, second};
    const int channels = second.empty() ? 1 : 2;
    // Channels of unequal length are cut to the shorter one.
    const std::size_t length = channels == 2 ? std::min(first.size(), second.size()) : first.size();

    // Scaled to a peak of 1, leading silence cut, one hop of silence before it.
    std::vector<float> clips[2];
    float peak = 0;
    for (int c = 0; c < channels; ++c) {
        // Room for the longest clip the later resize can ask for, with zeros around the samples.
        clips[c].resize(HOP + length + FRAME + HOP);
        // One peak is taken over both channels; a gain per channel would change the balance
        // between them.
        peak = std::max(peak, copy_finite(given[c].first(length), clips[c].data() + HOP));
    }
    // Stays at `length` when the clip is silent, which leaves a single frame of zeros.
    std::size_t start = length;
    if (peak > 1e-9f) {
        const float threshold = peak * float(std::pow(10.0, LEADING_SILENCE_DB / 20.0));
        for (int c = 0; c < channels; ++c) {
            const auto from = clips[c].begin() + HOP;
            // The second channel is searched only up to the start found in the first, so both are
            // cut at the earlier of the two and stay aligned.
            start = std::min(
                start,
                std::size_t(std::find_if(from, from + long(start),
                                         [&](float s) { return std::fabs(s) >= threshold; }) -
                            from));
        }
    }
    // Rounds up so that the leading hop and every remaining sample fall within the frames' hops:
    // with 1000 samples left, (512 + 1000 + 511) / 512 gives 3 hops, or 1536 samples for the 1512
    // needed. At least one frame exists, even for an empty clip.
    const std::size_t frames = std::max<std::size_t>(1, (HOP + length - start + HOP - 1) / HOP);
    const float gain = peak > 1e-9f ? 1.0f / peak : 0.0f;
    for (int c = 0; c < channels; ++c) {
        std::vector<float>& clip = clips[c];
        std::fill(clip.begin(), clip.begin() + HOP, 0.0f);
        // Moves the kept samples forward over the silence; the destination lies before the source,
        // so a forward copy is the right direction.
        std::copy(clip.begin() + long(HOP + start), clip.begin() + long(HOP + length),
                  clip.begin() + HOP);
        clip.resize(frames * HOP + FRAME);
        // Clears what the move left behind, or the clip's end would be heard a second time; it
        // also pads the last frames.
        std::fill(clip.begin() + long(HOP + length - start), clip.end(), 0.0f);
        for (float& v : clip) v *= gain;
    }

    // The envelope first, from the frames' windowed energy (the spectrum's by Parseval), so
    // that only the frames that count are transformed.
    std::vector<float> envelope(frames);
    // Entry i covers the samples of hop i. Frame t spans hops t and t + 1, hence the one extra
    // entry. Hop 0 is skipped, as it has no sample before it and holds silence.
    std::vector<int> hop_crossings(frames + 1, 0);  // sign changes into each hop's samples
    float loudest = FLOOR_DB;
    for (std::size_t t = 0; t < frames; ++t) {
        float energy = 0;
        for (int c = 0; c < channels; ++c) {
            const float* x = clips[c].data() + t * HOP;
            energy += windowed_energy(x, m.window.data());
            if (t > 0) hop_crossings[t] += count_crossings(x);
        }
        // Over all 1024 bins the power is FRAME times the windowed energy; the half that is kept
        // holds about half of that. Dividing by the channels gives their mean, matching the
        // spectra below.
        envelope[t] = db(energy * float(FRAME / 2) / float(channels));
        loudest = std::max(loudest, envelope[t]);
    }
    for (int c = 0; c < channels; ++c) {
        hop_crossings[frames] += count_crossings(clips[c].data() + frames * HOP);
    }
    // From here on the envelope is relative to the loudest frame, between -80 and 0 dB, so the
    // thresholds do not depend on the recording level.
    for (float& e : envelope) e = std::max(FLOOR_DB, e - loudest);

    // Means and spreads over the active frames, and their long-term spectrum. The spectral frame
    // before an active one is transformed too, for the active one's flux. A stereo clip's
    // spectrum is the mean of its channels' power spectra.
    std::array<Stat, MFCC> mfcc;
    std::array<Stat, 7> shape;
    double centroid_hz = 0;
    int active = 0;
    std::fill(m.long_term.begin(), m.long_term.end(), 0.0);
    std::array<float, MEL_BANDS> mel_db{}, last_mel_db{};
    const int high_bin = int(std::ceil(HIGH_BAND_HZ / BIN_HZ));
    bool last_known = true;  // the silence before the clip
    last_mel_db.fill(FLOOR_DB);
    std::array<Stat, CREST_BANDS> crest;
    Stat peak_share;
    // NaN marks frames without a measurement; the attack comparison at the end skips them.
    std::vector<float> frame_flatness(frames, NAN);  // of the active spectral frames
    for (std::size_t t = 0; t < frames; t += SPECTRUM_STRIDE) {
        const bool is_active = envelope[t] >= ACTIVE_DB;
        const bool next_active =
            t + SPECTRUM_STRIDE < frames && envelope[t + SPECTRUM_STRIDE] >= ACTIVE_DB;
        if (!is_active && !next_active) {
            // last_mel_db now belongs to an older frame, so a flux against it would span a gap.
            last_known = false;
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const float* x = clips[c].data() + t * HOP;
            for (int n = 0; n < FRAME; ++n) {
                m.input[std::size_t(n)] = x[n] * m.window[std::size_t(n)];
            }
            kiss_fftr(m.plan, m.input.data(), m.spectrum.data());
            const float share = 1.0f / float(channels);
            for (int k = 0; k < BINS; ++k) {
                const kiss_fft_cpx v = m.spectrum[std::size_t(k)];
                const float p = (v.r * v.r + v.i * v.i) * share;
                // The first channel overwrites the previous frame's power and the second adds to
                // it.
                m.power[std::size_t(k)] = c == 0 ? p : m.power[std::size_t(k)] + p;
            }
        }
        double total = 0, weighted = 0, high = 0;
        for (int k = 0; k < BINS; ++k) {
            // Flooring every bin keeps `total` above zero and the logarithms finite, even for a
            // silent frame.
            const float p = std::max(m.power[std::size_t(k)], FLOOR);
            m.power[std::size_t(k)] = p;
            total += p;
            weighted += k * p;
            if (k >= high_bin) high += p;
        }
        weighted *= BIN_HZ;
        const double log_sum = sum_of_db(m.power.data());
        for (int b = 0; b < MEL_BANDS; ++b) {
            const MelBand& band = m.bands[std::size_t(b)];
            float e = 0;
            for (std::size_t i = 0; i < band.weights.size(); ++i) {
                e += band.weights[i] * m.power[std::size_t(band.first) + i];
            }
            mel_db[std::size_t(b)] = db(e);
        }
        double flux = 0;
        for (int b = 0; b < MEL_BANDS; ++b) {
            // Only bands that grew count, so a decaying sound has little flux however fast it
            // falls.
            flux += std::max(0.0f, mel_db[std::size_t(b)] - last_mel_db[std::size_t(b)]);
        }
        // Stored before inactive frames are left, since such a frame was transformed just to serve
        // as the next one's reference.
        last_mel_db = mel_db;
        const bool flux_known = last_known;
        last_known = true;
        if (!is_active) continue;

        ++active;
        measure_peaks(m.power.data(), total, crest, peak_share);
        const double centroid = weighted / total;
        double spread = 0, cumulative = 0;
        int rolloff = BINS - 1;
        bool rolled = false;
        for (int k = 0; k < BINS; ++k) {
            const double p = m.power[std::size_t(k)];
            m.long_term[std::size_t(k)] += p;
            const double d = k * BIN_HZ - centroid;
            spread += d * d * p;
            cumulative += p;
            // The rolloff is the first bin at which 85 % of the power has been reached.
            if (!rolled && cumulative >= 0.85 * total) {
                rolloff = k;
                rolled = true;
            }
        }
        for (int j = 0; j < MFCC; ++j) {
            float c = 0;
            for (int b = 0; b < MEL_BANDS; ++b) {
                c += m.dct[std::size_t(j * MEL_BANDS + b)] * mel_db[std::size_t(b)];
            }
            mfcc[std::size_t(j)].add(c);
        }
        // Flatness is the mean of the bins' dB minus the dB of their mean: 0 for an even spectrum,
        // further below zero the more the power gathers in a few bins.
        const double arithmetic_db = 10.0 * std::log10(total / BINS);
        centroid_hz += centroid;
        frame_flatness[t] = float(log_sum / BINS - arithmetic_db);
        // The order is that of NAMES from 26 on; index 4 is the flux, which the loop below singles
        // out.
        const float values[7] = {
            log2_hz(centroid),
            log2_hz(rolloff * BIN_HZ),
            log2_hz(std::sqrt(spread / total)),
            float(log_sum / BINS - arithmetic_db),
            float(flux / MEL_BANDS),
            float(hop_crossings[t] + hop_crossings[t + 1]) / float(channels * FRAME),
            float(high / total)};
        for (int s = 0; s < 7; ++s) {
            // Without a valid predecessor the flux is left out of the statistics rather than
            // counted as 0, which would pull its mean down.
            if (s == 4 && !flux_known) continue;
            shape[std::size_t(s)].add(values[s]);
        }
    }

    SoundAnalysis out;
    SoundVector& vec = out.vector;
    for (int j = 0; j < MFCC; ++j) {
        // Means fill entries 0 to 12, spreads 13 to 25.
        vec[std::size_t(j)] = float(mfcc[std::size_t(j)].mean());
        vec[std::size_t(MFCC + j)] = float(mfcc[std::size_t(j)].spread());
    }
    for (int s = 0; s < 7; ++s) {
        vec[std::size_t(26 + s)] = float(shape[std::size_t(s)].mean());
        vec[std::size_t(33 + s)] = float(shape[std::size_t(s)].spread());
    }

    // Envelope.
    std::size_t loudest_frame = 0, first_loud = 0, audible_end = 0;
    while (loudest_frame < frames && envelope[loudest_frame] < -3.0f) ++loudest_frame;
    // The first half second: 0.5 / 0.0232 rounds up to 22, plus one makes 23 frames, or fewer in a
    // short clip. The first attack is judged against the maximum within it, so a later, louder
    // part does not hide it.
    const auto early = std::min(frames, std::size_t(std::ceil(0.5 / FRAME_SECONDS)) + 1);
    const float early_max = *std::max_element(envelope.begin(), envelope.begin() + long(early));
    while (first_loud < early && envelope[first_loud] < early_max - 3.0f) ++first_loud;
    for (std::size_t t = 0; t < frames; ++t)
        if (envelope[t] >= AUDIBLE_DB) audible_end = t + 1;

    std::vector<double> slopes;
    // Windows of nine frames, four apart, that stay audible throughout. A clip with no such window
    // keeps a median slope of 0.
    for (std::size_t t = 0; t + SLOPE_FRAMES <= frames; t += SLOPE_STEP) {
        const bool audible =
            std::all_of(envelope.begin() + long(t), envelope.begin() + long(t + SLOPE_FRAMES),
                        [](float e) { return e >= AUDIBLE_DB; });
        if (audible) slopes.push_back(slope(envelope, t, t + SLOPE_FRAMES) / FRAME_SECONDS);
    }
    double median_slope = 0;
    if (!slopes.empty()) {
        // Partial ordering is enough for the median; with an even count this picks the upper of
        // the two middle values.
        std::nth_element(slopes.begin(), slopes.begin() + long(slopes.size() / 2), slopes.end());
        median_slope = slopes[slopes.size() / 2];
    }

    std::vector<std::size_t> onsets;
    for (std::size_t t = 0; t < audible_end; ++t) {
        // Compares with the quieter of the two frames before, so a rise spread over two hops still
        // counts. The first frame is compared with silence.
        const float before = t == 0   ? FLOOR_DB
                             : t == 1 ? envelope[0]
                                      : std::min(envelope[t - 1], envelope[t - 2]);
        // Onsets lie at least three frames apart, so one attack that keeps rising is not counted
        // again at once.
        const bool refractory = !onsets.empty() && t - onsets.back() < 3;
        if (envelope[t] >= AUDIBLE_DB && envelope[t] - before >= ONSET_RISE_DB && !refractory) {
            onsets.push_back(t);
        }
    }
    double longest_slope = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const std::size_t first = onsets[i];
        // An event lasts until the next onset, the last one until the clip stops being audible. On
        // equal lengths the earlier event is kept.
        const std::size_t last = i + 1 < onsets.size() ? onsets[i + 1] : audible_end;
        if (last > first && last - first > longest) {
            longest = last - first;
            std::size_t end = first;
            while (end < last && envelope[end] >= AUDIBLE_DB) ++end;
            // Fitted up to the first inaudible frame of the event; fewer than three frames give 0,
            // being too few for a meaningful slope.
            longest_slope = end - first >= 3 ? slope(envelope, first, end) / FRAME_SECONDS : 0.0;
        }
    }
    // At least one frame's time, so the onset rate below never divides by zero.
    const double audible_seconds = std::max(1.0, double(audible_end)) * FRAME_SECONDS;
    vec[40] = float(double(loudest_frame) * FRAME_SECONDS);
    vec[41] = float(double(first_loud) * FRAME_SECONDS);
    vec[42] = float(median_slope);
    vec[43] = float(longest_slope);
    vec[44] = float(double(onsets.size()) / audible_seconds);
    // The divisor is the number of frames the spectral loop visited, rounded up because it begins
    // at frame 0.
    vec[45] = float(active) / float((frames + SPECTRUM_STRIDE - 1) / SPECTRUM_STRIDE);

    // The long-term spectrum.
    const int low_bin = int(std::ceil(MEL_LOW_HZ / BIN_HZ));
    std::vector<float> lt_db(BINS);
    double lt_total = 0;
    float lt_max = FLOOR_DB;
    for (int k = 0; k < BINS; ++k) {
        // With no active frame the spectrum is taken as flat at the floor, which avoids a division
        // by zero.
        const double p = active ? m.long_term[std::size_t(k)] / active : FLOOR;
        lt_db[std::size_t(k)] = db(float(p));
        if (k >= low_bin) {
            lt_total += p;
            lt_max = std::max(lt_max, lt_db[std::size_t(k)]);
        }
    }
    // The lowest peak within `within_db` of the highest point, between the neighbouring bins.
    const auto lowest_peak = [&](float within_db) {
        for (int k = std::max(low_bin, 2); k < BINS - 2; ++k) {
            const float* l = lt_db.data() + k;
            if (l[0] >= lt_max - within_db && l[0] >= l[-1] && l[0] >= l[1] && l[0] > l[-2] &&
                l[0] > l[2]) {
                // Fits a parabola through the three bins to place the peak between them. With -10,
                // -6 and -8 dB, d is -6 and the offset 0.5 * (-2) / -6 = 0.17 of a bin, towards
                // the louder neighbour.
                const double d = l[-1] - 2.0 * l[0] + l[1];
                const double offset = d < 0 ? std::clamp(0.5 * (l[-1] - l[1]) / d, -0.5, 0.5) : 0.0;
                return (k + offset) * BIN_HZ;
            }
        }
        // No peak qualified: the lowest bin looked at, about 43 Hz, stands in.
        return low_bin * BIN_HZ;
    };
    const double low_peak = lowest_peak(LOW_PEAK_DB);
    std::array<double, 3> points{0.05, 0.50, 0.95};
    std::array<double, 3> point_hz{};
    double cumulative = 0;
    std::size_t next = 0;
    for (int k = low_bin; k < BINS && next < points.size(); ++k) {
        cumulative += active ? m.long_term[std::size_t(k)] / active : FLOOR;
        // A loop rather than a test, because one strong bin can carry the sum past several points
        // at once. The sum adds the same terms as lt_total, so all three are reached.
        while (next < points.size() && cumulative >= points[next] * lt_total) {
            point_hz[next++] = k * BIN_HZ;
        }
    }
    vec[46] = log2_hz(lowest_peak(STRONG_PEAK_DB));
    vec[47] = log2_hz(point_hz[0]);
    vec[48] = log2_hz(point_hz[1]);
    vec[49] = log2_hz(point_hz[2]);

    for (int b = 0; b < CREST_BANDS; ++b) vec[std::size_t(50 + b)] = float(crest[b].mean());
    vec[58] = float(peak_share.mean());
    // Where the energy lies in time, and how much noisier the attacks are than the rest.
    double energy = 0, energy_time = 0;
    for (std::size_t t = 0; t < frames; ++t) {
        // The loudest frame contributes about 1, so `energy` is above zero. Equal energy in frames
        // 0 and 10 puts the centre at frame 5, about 0.12 s.
        const double p = std::pow(10.0, envelope[t] / 10.0);
        energy += p;
        energy_time += p * double(t);
    }
    vec[59] = float(energy_time / energy * FRAME_SECONDS);
    std::vector<bool> attack(frames, false);
    for (std::size_t o : onsets) {
        // Marks ONSET_FRAMES frames from each onset, cut off at the clip's end.
        for (std::size_t t = o; t < std::min(frames, o + ONSET_FRAMES); ++t) attack[t] = true;
    }
    Stat attack_flatness, other_flatness;
    for (std::size_t t = 0; t < frames; ++t) {
        if (std::isnan(frame_flatness[t])) continue;
        (attack[t] ? attack_flatness : other_flatness).add(frame_flatness[t]);
    }
    // A difference needs measured frames on both sides; otherwise the entry is 0, as for attacks
    // no noisier than the rest.
    vec[60] = attack_flatness.count > 0 && other_flatness.count > 0
                  ? float(attack_flatness.mean() - other_flatness.mean())
                  : 0.0f;

    // Has to come before the scaling: a NaN would pass every range test in scale_to_knots and end
    // in an index before the first knot.
    for (float& v : vec)
        if (!std::isfinite(v)) v = 0.0f;
    // Copied before the loop below overwrites vec, as the descriptors are read from the unscaled
    // values.
    out.raw = vec;
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        vec[std::size_t(i)] = scale_to_knots(vec[std::size_t(i)], FEATURE_KNOTS[i]);
    }
    out.descriptors.decay_db_per_s = out.raw[42];
    out.descriptors.low_peak_hz = float(low_peak);
    // The mean of the frames' centroids in Hz, which differs from entry 26, a mean of their
    // logarithms.
    out.descriptors.centroid_hz = float(active ? centroid_hz / active : 0.0);
    out.descriptors.flatness_db = out.raw[29];
    return out;
}

}  // namespace tembrio
