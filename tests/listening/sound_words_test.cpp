// The sound words of a query and how a preview's descriptors fit them.
#include "listening/sound_words.h"

#include <gtest/gtest.h>

namespace tembrio {
namespace {

// All three parameters are floats, so swapped arguments still compile: the order is decay, lowest
// peak, centroid. Flatness is the same everywhere, so no case differs by it.
SoundDescriptors sound(float decay, float low_peak, float centroid) {
    SoundDescriptors d;
    d.decay_db_per_s = decay;
    d.low_peak_hz = low_peak;
    d.centroid_hz = centroid;
    d.flatness_db = -40;
    return d;
}

TEST(SoundWords, FoundInTheQueryInTheirOrderEachOnce) {
    // The words stand unseparated between other characters, "pad" adds nothing, and the second
    // "长音" must not give a fourth entry.
    const std::vector<SoundWord> words = sound_words_in(QStringLiteral("温暖的低沉长音 pad 长音"));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, QStringLiteral("温暖"));
    EXPECT_EQ(words[0].kind, SoundWordKind::dark);
    EXPECT_EQ(words[1].text, QStringLiteral("低沉"));
    EXPECT_EQ(words[1].kind, SoundWordKind::low);
    EXPECT_EQ(words[2].text, QStringLiteral("长音"));
    EXPECT_EQ(words[2].kind, SoundWordKind::sustained);
    EXPECT_TRUE(sound_words_in(QStringLiteral("古筝")).empty());
}

TEST(SoundWords, APreviewFitsOrContradictsEachWordAndNoPreviewNeither) {
    const std::vector<SoundWord> words = sound_words_in(QStringLiteral("持续 低音 明亮 拨奏"));
    const struct {
        const char* name;
        SoundDescriptors descriptors;
        // Both lists follow the order of the words in the query. A word may be in neither: a
        // centroid of 1800 Hz leaves "明亮" undecided in the last case.
        QStringList fitting, contradicting;
    } cases[] = {
        {"held low dark pad", sound(-0.5f, 110, 600), {"持续", "低音"}, {"明亮", "拨奏"}},
        {"bright high pluck", sound(-25, 880, 4000), {"明亮", "拨奏"}, {"持续", "低音"}},
        {"middle brightness", sound(-1, 200, 1800), {"持续", "低音"}, {"拨奏"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundWordFit fit = fit_sound_words(words, c.descriptors);
        EXPECT_EQ(fit.fitting, c.fitting);
        EXPECT_EQ(fit.contradicting, c.contradicting);
    }
    // Only the fitting words are told; the contradicted "明亮" and "拨奏" stay out of the text.
    EXPECT_EQ(sound_fit_text(fit_sound_words(words, sound(-0.5f, 110, 600))),
              QStringLiteral("听感：持续、低音"));
    const SoundWordFit none = fit_sound_words(words, std::nullopt);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(sound_fit_text(none), QString());
}

TEST(SoundWords, TheThresholdsDivideTheDescriptors) {
    const SoundThresholds t;
    EXPECT_TRUE(sound_character(sound(t.percussive_decay_db_per_s, 1000, 1500)).percussive);
    // Decay is negative, so adding 0.1 means a slower fall, just past the inclusive limit.
    EXPECT_FALSE(sound_character(sound(t.percussive_decay_db_per_s + 0.1f, 1000, 1500)).percussive);
    EXPECT_TRUE(sound_character(sound(0, t.low_register_hz - 1, 1500)).low);
    // This limit is exclusive: a peak exactly on it is no longer low, while the centroid limits
    // below include their own value.
    EXPECT_FALSE(sound_character(sound(0, t.low_register_hz, 1500)).low);
    EXPECT_TRUE(sound_character(sound(0, 500, t.bright_centroid_hz)).bright);
    EXPECT_TRUE(sound_character(sound(0, 500, t.dark_centroid_hz)).dark);
}

}  // namespace
}  // namespace tembrio
