// The analysis of generated sounds: what the descriptors say of a held tone, a pluck and noise,
// and that neither the gain, nor the rate, nor leading silence changes what a sound is.
#include "listening/sound_features.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "listening/preview_audio.h"
#include "tests/listening/signals.h"

namespace tembrio {
namespace {

constexpr int RATE = ANALYSIS_RATE;

SoundAnalysis analyse(const std::vector<float>& samples) {
    SoundAnalyser analyser;
    return analyser.analyse(samples);
}

// The L1 distance of two vectors, each entry divided by `scale`.
double distance(const SoundVector& a, const SoundVector& b, const SoundVector& scale) {
    double sum = 0;
    for (int i = 0; i < FEATURE_COUNT; ++i) sum += std::fabs(a[i] - b[i]) / scale[i];
    return sum;
}

TEST(SoundFeatures, DescriptorsTellAHeldToneAPluckAndNoiseApart) {
    const SoundDescriptors tone = analyse(test::sine(440, 3, RATE)).descriptors;
    const SoundDescriptors plucked = analyse(test::pluck(220, 3, RATE)).descriptors;
    const SoundDescriptors noise = analyse(test::noise_burst(2, RATE)).descriptors;

    EXPECT_NEAR(tone.decay_db_per_s, 0.0, 2.0);
    EXPECT_NEAR(tone.low_peak_hz, 440.0, 10.0);
    EXPECT_NEAR(tone.centroid_hz, 440.0, 40.0);
    EXPECT_LT(tone.flatness_db, -30.0);

    EXPECT_NEAR(plucked.decay_db_per_s, -30.0, 4.0);
    EXPECT_NEAR(plucked.low_peak_hz, 220.0, 10.0);
    EXPECT_GT(plucked.centroid_hz, tone.centroid_hz * 0.8);

    EXPECT_NEAR(noise.decay_db_per_s, -12.0, 3.0);
    EXPECT_GT(noise.centroid_hz, ANALYSIS_RATE * 0.2);  // the middle of the band analysed
    EXPECT_GT(noise.flatness_db, -8.0);
    EXPECT_LT(tone.flatness_db, noise.flatness_db - 20.0);
}

TEST(SoundFeatures, GainRateAndLeadingSilenceDoNotChangeWhatASoundIs) {
    struct Sound {
        std::string name;
        std::vector<float> (*make)(int rate, double gain);
    };
    const std::vector<Sound> sounds = {
        {"sine", [](int rate, double gain) { return test::sine(440, 3, rate, gain); }},
        {"low sine", [](int rate, double gain) { return test::sine(110, 3, rate, gain); }},
        {"pluck", [](int rate, double gain) { return test::pluck(220, 3, rate, gain); }},
        {"slow pluck", [](int rate, double gain) { return test::pluck(660, 3, rate, gain, -8); }},
        {"noise", [](int rate, double gain) { return test::noise_burst(3, rate, gain); }},
    };
    std::vector<SoundVector> originals;
    for (const Sound& s : sounds) originals.push_back(analyse(s.make(RATE, 0.5)).vector);
    // Each entry measured against its spread over the originals (as the similar search does).
    SoundVector scale{};
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        double mean = 0, squares = 0;
        for (const SoundVector& v : originals) mean += v[i];
        mean /= double(originals.size());
        for (const SoundVector& v : originals) squares += (v[i] - mean) * (v[i] - mean);
        scale[i] = float(std::max(1e-3, std::sqrt(squares / double(originals.size()))));
    }

    for (std::size_t s = 0; s < sounds.size(); ++s) {
        const std::vector<float> at_48k = resample_mono(sounds[s].make(48000, 0.5), 48000, RATE);
        const std::vector<std::pair<std::string, std::vector<float>>> variants = {
            {"-20 dB", sounds[s].make(RATE, 0.05)},
            {"48 kHz", at_48k},
            {"0.5 s of silence first", test::after_silence(sounds[s].make(RATE, 0.5), 0.5, RATE)},
        };
        for (const auto& [how, samples] : variants) {
            SCOPED_TRACE(sounds[s].name + ", " + how);
            const SoundVector v = analyse(samples).vector;
            const double own = distance(v, originals[s], scale);
            for (std::size_t o = 0; o < sounds.size(); ++o) {
                if (o == s) continue;
                EXPECT_LT(own * 3, distance(v, originals[o], scale)) << sounds[o].name;
            }
        }
    }
}

TEST(SoundFeatures, ThePhaseBetweenTwoChannelsChangesNothing) {
    for (const std::vector<float>& x :
         {test::pluck(220, 2, RATE), test::noise_burst(2, RATE), test::sine(3000, 2, RATE)}) {
        const std::vector<float> inverted = test::scaled(x, -1.0);
        // The entries in their own units (scaled, a small step where the corpus's values lie
        // close together would look large).
        const SoundVector mono = analyse(x).raw;
        SoundAnalyser analyser;
        const SoundVector same = analyser.analyse(x, x).raw;
        const SoundVector opposite = analyser.analyse(x, inverted).raw;
        for (int i = 0; i < FEATURE_COUNT; ++i) {
            SCOPED_TRACE(std::string(feature_name(i)));
            const float tolerance = 1e-3f * std::max(1.0f, std::fabs(mono[i]));
            EXPECT_NEAR(same[i], mono[i], tolerance);
            // Mixed, the two would cancel out into silence.
            EXPECT_NEAR(opposite[i], mono[i], tolerance);
        }
    }
}

TEST(SoundFeatures, EntriesAreScaledByTheirPlaceAmongTheKnots) {
    // Knots with a tie (2, 2, 2) in the middle.
    const std::array<float, SCALE_KNOTS> knots{0, 1, 2, 2, 2, 3, 4, 5, 6};
    const float step = 1.0f / (SCALE_KNOTS - 1);
    const struct {
        float value;
        float place;
    } cases[] = {
        {0, 0},
        {6, 1},
        {1, step},
        {0.5f, 0.5f * step},
        {2, 3 * step},  // the middle of knots 2, 3 and 4
        {2.5f, 4.5f * step},
        {5.75f, 7.75f * step},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(scale_to_knots(c.value, knots), c.place, 1e-6);
    }
    // Outside the knots: beyond 0 and 1, the farther the more, at most by a whole step.
    float last = 0;
    for (const float below : {-0.1f, -1.0f, -3.0f}) {
        const float place = scale_to_knots(below, knots);
        EXPECT_LT(place, last);
        EXPECT_GT(place, -step);
        last = place;
    }
    last = 1;
    for (const float above : {6.1f, 7.0f, 9.0f}) {
        const float place = scale_to_knots(above, knots);
        EXPECT_GT(place, last);
        EXPECT_LT(place, 1 + step);
        last = place;
    }
    EXPECT_GE(scale_to_knots(-1e30f, knots), -step);
    EXPECT_LE(scale_to_knots(1e30f, knots), 1 + step);
    // An entry the corpus never varied says nothing.
    const std::array<float, SCALE_KNOTS> flat{};
    EXPECT_EQ(scale_to_knots(-3, flat), 0.5f);
    EXPECT_EQ(scale_to_knots(3, flat), 0.5f);
}

TEST(SoundFeatures, SilenceAndEmptyClipsGiveFiniteValues) {
    for (const std::vector<float>& samples :
         {std::vector<float>{}, std::vector<float>(44100, 0.0f), std::vector<float>(10, 0.3f),
          std::vector<float>{NAN, INFINITY, 0.5f, -0.5f}}) {
        const SoundAnalysis a = analyse(samples);
        for (int i = 0; i < FEATURE_COUNT; ++i) EXPECT_TRUE(std::isfinite(a.vector[i])) << i;
        EXPECT_TRUE(std::isfinite(a.descriptors.low_peak_hz));
    }
}

}  // namespace
}  // namespace tembrio
