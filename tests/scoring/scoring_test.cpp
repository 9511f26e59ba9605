/*
 * Holds score_entry, rank_entries and SearchTerms to exact results. The worked example and the
 * score table fix points and buckets, the tests after them fix what the matched lists hold and in
 * which order, and a randomised test checks that the verdict on a row depends only on the bits the
 * rules read. Table cases pass through make_analysis and make_entry, so each states just the
 * fields that matter to it. Expected scores are sums of points per term and bonus, so changing one
 * weight moves many of them at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "scoring_fixtures.h"
#include "search/score_rules.h"

namespace tembrio {
namespace {

using test::GivenAnalysis;
using test::list;
using test::make_analysis;
using test::make_entry;
using test::worked_example_analysis;
using test::worked_example_entries;

// Takes the texts from the entry unchanged, so it suits only entries with a library: an empty one
// would be shown as "Library" in the real result. matched_metadata stays empty, which means that a
// comparison with this value also requires the scored result to list no metadata matches.
ScoredResult expected(const SoundEntry& e, int score, Bucket bucket, QStringList phrases,
                      QStringList category, QStringList support, QStringList negative) {
    ScoredResult r;
    r.name = e.name;
    r.path = e.path;
    r.library = e.library;
    r.score = score;
    r.bucket = bucket;
    r.matched_phrases = phrases;
    r.matched_category = category;
    r.matched_support = support;
    r.matched_negative = negative;
    return r;
}

// Whole results are compared, so a right score with a wrong or misordered list still fails.
TEST(ScoreEntry, WorkedExampleScoresEachEntry) {
    const QueryAnalysis analysis = worked_example_analysis(false);
    const std::vector<SoundEntry> entries = worked_example_entries();

    // 69 is 38 for the phrase in the name, 8 for the category term, 13 for "epic" in the name and
    // 10 for "cinematic" in the path. The phrase is also the query, so it is listed twice but
    // earns its 38 only once.
    EXPECT_EQ(score_entry(analysis, entries[0]),
              expected(entries[0], 69, Bucket::precise, list({"epic strings", "epic strings"}),
                       list({"strings"}), list({"cinematic", "epic"}), {}));
    // 21 is 8 for "cello", 11 for "lush" in the library and 2 for "Kontakt 8" in the path. Those
    // last 2 points leave no trace in the lists.
    EXPECT_EQ(score_entry(analysis, entries[1]),
              expected(entries[1], 21, Bucket::precise, {}, list({"cello"}), list({"lush"}), {}));
    // Two category terms give 16 and the negative takes 10, leaving 6. Without a phrase, the
    // negative also keeps the entry out of the precise bucket that two category terms would
    // otherwise earn.
    EXPECT_EQ(
        score_entry(analysis, entries[2]),
        expected(entries[2], 6, Bucket::broad, {}, list({"strings", "violin"}), {}, list({"fx"})));
    // "epic" in the name less "synth" would leave 13 - 10 = 3, so it is not the total that drops
    // this entry. The analysis names a category, and the entry has neither a category term nor a
    // phrase.
    EXPECT_EQ(score_entry(analysis, entries[3]), std::nullopt);
}

// Strict mode asks for a phrase or a support term on top of the category filter. The second entry
// stays because of "lush"; the third has only category terms and a negative.
TEST(ScoreEntry, WorkedExampleInStrictModeAlsoDropsTheEntryWithoutPhraseOrSupport) {
    const QueryAnalysis analysis = worked_example_analysis(true);
    const std::vector<SoundEntry> entries = worked_example_entries();
    EXPECT_NE(score_entry(analysis, entries[0]), std::nullopt);
    EXPECT_NE(score_entry(analysis, entries[1]), std::nullopt);
    EXPECT_EQ(score_entry(analysis, entries[2]), std::nullopt);
    EXPECT_EQ(score_entry(analysis, entries[3]), std::nullopt);
}

// Checks the split into the two lists and the falling scores within the precise one. The fourth
// entry is dropped, so three of the four come back.
TEST(RankEntries, WorkedExampleGivesBothListsInRankedOrder) {
    const std::vector<SoundEntry> entries = worked_example_entries();
    const SearchOutcome outcome = rank_entries(worked_example_analysis(false), entries);
    EXPECT_FALSE(outcome.index_empty);
    ASSERT_EQ(outcome.precise.size(), 2u);
    ASSERT_EQ(outcome.broad.size(), 1u);
    EXPECT_EQ(outcome.precise[0].name, "Epic Strings Legato");
    EXPECT_EQ(outcome.precise[0].score, 69);
    EXPECT_EQ(outcome.precise[1].name, "Cello Sustain");
    EXPECT_EQ(outcome.precise[1].score, 21);
    EXPECT_EQ(outcome.broad[0].name, "Violin Strings FX");
    EXPECT_EQ(outcome.broad[0].score, 6);
}

// index_empty speaks of the rows handed in, not of the hits: no rows set it, while one row that
// matches nothing leaves it false with both lists empty.
TEST(RankEntries, EmptyIndexIsReportedApartFromNoHits) {
    const QueryAnalysis analysis = worked_example_analysis(false);
    EXPECT_TRUE(rank_entries(analysis, {}).index_empty);

    const SearchOutcome none =
        rank_entries(analysis, {make_entry("Kick", R"(D:\Drums\Kick.nki)", "Drums")});
    EXPECT_FALSE(none.index_empty);
    EXPECT_TRUE(none.precise.empty());
    EXPECT_TRUE(none.broad.empty());
}

// One entry against one analysis: its score and bucket, or dropped (score 0).
struct ScoreCase {
    const char* label;
    // Held as braces and turned into a QueryAnalysis only when the case runs.
    GivenAnalysis analysis;
    const char* name;
    const char* path;
    const char* library;  // nullptr: NULL
    // Zero can stand for "dropped" because a total of 0 gives no result at all: a support term in
    // the path less one negative is 10 - 10, and that entry is gone.
    int score;            // 0: dropped
    // A case that names no bucket expects broad. For a dropped case the value is not looked at. In
    // the table a phrase hit is precise even with negatives; without a phrase or a negative, two
    // category terms are precise, and so is one category term with one support term. A high score
    // is not enough: 56 points from one category term and two bonuses stay broad.
    Bucket bucket = Bucket::broad;
};

class ScoreTable : public ::testing::TestWithParam<ScoreCase> {};

// Runs once for each row of SCORE_CASES and checks only score and bucket; the matched lists have
// tests of their own.
TEST_P(ScoreTable, ScoresAndBuckets) {
    const ScoreCase& c = GetParam();
    const std::optional<ScoredResult> hit =
        score_entry(make_analysis(c.analysis), make_entry(c.name, c.path, c.library));
    // An entry can be dropped in spite of its points. With categories given it needs a category
    // term or a phrase, and in strict mode a phrase or a support term; bonuses satisfy neither.
    // "Mixwave Drumkit" would collect 30 + 18 = 48 in bonuses, yet goes because its category term
    // "tom" does not occur.
    if (c.score == 0) {
        EXPECT_EQ(hit, std::nullopt);
        return;
    }
    // ASSERT rather than EXPECT, since the next lines read through the optional and must not run
    // when it is empty.
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->score, c.score);
    EXPECT_EQ(hit->bucket, c.bucket);
}

// A phrase earns 24, plus 14 in the name, 10 in the library or 8 in the path; a support term earns
// 6, plus 7, 5 or 4 in the same order. Only the best placement counts. A category term gives 8
// wherever it occurs, a negative takes 10, "mixwave" adds 30, the drum kit texts together add 18,
// and "kontakt 8" adds 2. So "Epic Brass FX Synth Pad" comes to 24 + 14 - 3 * 10 = 8. The array
// has static lifetime, which keeps the lists inside its analyses alive for the copies the test
// suite takes.
const ScoreCase SCORE_CASES[] = {
    // A term across the space between name and path, or path and library, matches but earns
    // no placement.
    {"phrase_across_name_and_path",
     {.exact_phrases = {"legato d:"}},
     "Strings Legato",
     R"(D:\Lib\Strings Legato.nki)",
     "Lib",
     24,
     Bucket::precise},
    {"phrase_across_path_and_library",
     {.exact_phrases = {".nki lib"}},
     "Pad",
     R"(D:\Lib\Pad.nki)",
     "Lib",
     24,
     Bucket::precise},
    {"support_across_name_and_path",
     {.support_terms = {"pad d"}},
     "Pad",
     R"(D:\Lib\Pad.nki)",
     "Lib",
     6},
    {"category_across_passes_filter",
     {.categories = {"synth"}, .category_terms = {"pad d:"}},
     "Pad",
     R"(D:\Lib\Pad.nki)",
     "Lib",
     8},
    {"query_across_spaces",
     {.query = "pad d:\\lib\\pad.nki lib"},
     "Pad",
     R"(D:\Lib\Pad.nki)",
     "Lib",
     24,
     Bucket::precise},
    // Row 9 alone.
    {"kontakt_8_alone", {}, "Pad", R"(D:\Kontakt 8 Library\Pad.nki)", "Synths", 2},
    {"kontakt_8_across_spaces", {}, "Kontakt", R"(8\Pad.nki)", "Synths", 2},
    {"nothing_matched", {.support_terms = {"warm"}}, "Pad", R"(D:\Synths\Pad.nki)", "Synths", 0},
    {"kontakt_8_does_not_pass_category_filter",
     {.categories = {"synth"}},
     "Pad",
     R"(D:\Kontakt 8 Library\Pad.nki)",
     "Synths",
     0},
    {"kontakt_8_does_not_pass_strict_filter",
     {.strict_mode = true},
     "Pad",
     R"(D:\Kontakt 8 Library\Pad.nki)",
     "Synths",
     0},
    // Support placements.
    {"support_in_path_only",
     {.support_terms = {"warm"}},
     "Pad",
     R"(D:\Warm\Pad.nki)",
     "Synths",
     10},
    {"support_in_path_with_negative",
     {.support_terms = {"warm"}, .negative_terms = {"synth"}},
     "Pad",
     R"(D:\Warm\Pad.nki)",
     "Synths",
     0},
    {"support_in_library_beats_path",
     {.support_terms = {"warm"}},
     "Pad",
     R"(D:\Warm\Pad.nki)",
     "Warm Synths",
     11},
    {"support_in_name_beats_all",
     {.support_terms = {"warm"}},
     "Warm Pad",
     R"(D:\Warm\Warm Pad.nki)",
     "Warm Synths",
     13},
    // Phrase placements.
    {"phrase_in_path",
     {.exact_phrases = {"dark pad"}},
     "Pad",
     R"(D:\Dark Pad\Pad.nki)",
     "Synths",
     32,
     Bucket::precise},
    {"phrase_in_library",
     {.exact_phrases = {"dark pad"}},
     "Pad",
     R"(D:\Dark Pad\Pad.nki)",
     "Dark Pad",
     34,
     Bucket::precise},
    {"category_and_negative_only",
     {.categories = {"strings"}, .category_terms = {"violin"}, .negative_terms = {"fx"}},
     "Violin FX",
     R"(D:\S\Violin FX.nki)",
     "S",
     0},
    {"phrase_in_name_and_three_negatives",
     {.exact_phrases = {"epic brass"}, .negative_terms = {"fx", "synth", "pad"}},
     "Epic Brass FX Synth Pad",
     R"(D:\S\Epic Brass FX Synth Pad.nki)",
     "S",
     8,
     Bucket::precise},
    {"two_category_one_support_one_negative",
     {.categories = {"strings"},
      .category_terms = {"violin", "viola"},
      .support_terms = {"soft"},
      .negative_terms = {"fx"}},
     "Soft Violin Viola FX",
     R"(D:\S\Soft Violin Viola FX.nki)",
     "S",
     19},
    {"one_category_one_support_is_precise",
     {.categories = {"strings"}, .category_terms = {"violin"}, .support_terms = {"soft"}},
     "Soft Violin",
     R"(D:\S\Soft Violin.nki)",
     "S",
     21,
     Bucket::precise},
    {"two_categories_are_precise",
     {.categories = {"strings"}, .category_terms = {"violin", "viola"}},
     "Violin Viola",
     R"(D:\S\Violin Viola.nki)",
     "S",
     16,
     Bucket::precise},
    {"one_category_alone_is_broad",
     {.categories = {"strings"}, .category_terms = {"violin"}},
     "Violin",
     R"(D:\S\Violin.nki)",
     "S",
     8},
    {"strict_needs_phrase_or_support",
     {.categories = {"strings"}, .category_terms = {"violin"}, .strict_mode = true},
     "Violin",
     R"(D:\S\Violin.nki)",
     "S",
     0},
    {"strict_kept_by_support",
     {.categories = {"strings"},
      .category_terms = {"violin"},
      .support_terms = {"soft"},
      .strict_mode = true},
     "Soft Violin",
     R"(D:\S\Soft Violin.nki)",
     "S",
     21,
     Bucket::precise},
    {"strict_kept_by_phrase_without_category",
     {.categories = {"strings"}, .exact_phrases = {"warm strings"}, .strict_mode = true},
     "Pad",
     R"(D:\Warm Strings\Pad.nki)",
     "Synths",
     32,
     Bucket::precise},
    // Bonuses of rows 7 and 8 need "drumkit" among the categories.
    {"mixwave_and_drum_kit_with_drumkit",
     {.categories = {"drumkit"}, .category_terms = {"drums"}},
     "Mixwave Drum Kit",
     R"(D:\Mixwave\Drums\Mixwave Drum Kit.nki)",
     "Mixwave",
     56},
    {"mixwave_and_drum_kit_without_drumkit",
     {.categories = {"strings"}, .category_terms = {"drums"}},
     "Mixwave Drum Kit",
     R"(D:\Mixwave\Drums\Mixwave Drum Kit.nki)",
     "Mixwave",
     8},
    {"mixwave_alone_with_drumkit",
     {.categories = {"drumkit"}, .category_terms = {"drums"}},
     "Snare",
     R"(D:\Mixwave\Drums\Snare.nki)",
     "Mixwave",
     38},
    {"drum_kit_texts_give_one_bonus",
     {.categories = {"drumkit"}, .category_terms = {"kit"}},
     "Studio Drummer Drumkit",
     R"(D:\Drum Kit\Studio Drummer Drumkit.nki)",
     "Drum Kit",
     26},
    {"studio_drummer_alone",
     {.categories = {"drumkit"}, .category_terms = {"snare"}},
     "Snare",
     R"(D:\Studio Drummer\Snare.nki)",
     "Studio Drummer",
     26},
    {"drum_kit_texts_without_drumkit",
     {.categories = {"synth"}, .category_terms = {"kit"}},
     "Studio Drummer Drumkit",
     R"(D:\Drum Kit\Studio Drummer Drumkit.nki)",
     "Drum Kit",
     8},
    {"drum_kit_across_a_space",
     {.categories = {"drumkit"}, .category_terms = {"kick"}},
     "Kick Drum",
     R"(Kit\Kick.nki)",
     "X",
     26},
    {"bonus_does_not_pass_category_filter",
     {.categories = {"drumkit"}, .category_terms = {"tom"}},
     "Mixwave Drumkit",
     R"(D:\Mixwave\Kick.nki)",
     "Mixwave",
     0},
    // A NULL or empty library: the search text ends in a space, no library placement.
    {"null_library_support_in_path",
     {.support_terms = {"strings"}},
     "Pad",
     R"(D:\Strings\Pad.nki)",
     nullptr,
     10},
    {"empty_library_support_in_path",
     {.support_terms = {"strings"}},
     "Pad",
     R"(D:\Strings\Pad.nki)",
     "",
     10},
    {"null_library_trailing_space",
     {.exact_phrases = {".nki "}},
     "Pad",
     R"(D:\S\Pad.nki)",
     nullptr,
     24,
     Bucket::precise},
    {"null_library_not_the_word_library",
     {.support_terms = {"library"}},
     "Pad",
     R"(D:\S\Pad.nki)",
     nullptr,
     0},
    // The normalised query counts once even when it is also an exact phrase.
    {"query_equal_to_phrase",
     {.query = "epic strings", .exact_phrases = {"epic strings"}},
     "Epic Strings",
     R"(D:\S\Epic Strings.nki)",
     "S",
     38,
     Bucket::precise},
    {"query_apart_from_phrase",
     {.query = "dark pad", .exact_phrases = {"dark"}},
     "Dark Pad",
     R"(D:\S\Dark Pad.nki)",
     "S",
     76,
     Bucket::precise},
    {"query_alone_passes_filters",
     {.query = "dark pad", .categories = {"strings"}, .strict_mode = true},
     "Dark Pad",
     R"(D:\S\Dark Pad.nki)",
     "S",
     38,
     Bucket::precise},
    // Lower-casing is the Unicode mapping, not ASCII only.
    {"unicode_lower_case_in_name",
     {.support_terms = {"ärger σσ"}},
     "ÄRGER ΣΣ",
     R"(D:\S\ÄRGER ΣΣ.nki)",
     "S",
     13},
    {"dotted_capital_i_lowers_to_two_characters",
     {.support_terms = {"i\u0307stanbul"}},
     "İSTANBUL",
     R"(D:\S\x.nki)",
     "S",
     13},
    {"kelvin_sign_lowers_to_k", {.support_terms = {"kick"}}, "\u212AICK", R"(D:\S\x.nki)", "S", 13},
    {"chinese_term",
     {.exact_phrases = {"古筝"}},
     "古筝 Solo",
     R"(D:\民乐\古筝 Solo.nki)",
     "民乐",
     38,
     Bucket::precise},
    // A term that starts with an ASCII letter or digit counts only where a word starts; its
    // end is not bound. The word-start cases themselves are in word_start_test.cpp.
    {"term_end_is_not_bound",
     {.support_terms = {"pad"}},
     "Pads",
     R"(D:\S\x.nki)",
     "S",
     13},
    {"mid_word_in_name_counts_nowhere",
     {.support_terms = {"pad"}},
     "Keypads",
     R"(D:\S\x.nki)",
     "S",
     0},
    {"mid_word_in_name_word_start_in_path_places_in_path",
     {.support_terms = {"pad"}},
     "Keypads",
     R"(D:\Pad\Keypads.nki)",
     "S",
     10},
    {"mid_word_in_name_word_start_in_library_places_in_library",
     {.exact_phrases = {"pad"}},
     "Keypads",
     R"(D:\S\Keypads.nki)",
     "Pad Sounds",
     34,
     Bucket::precise},
    {"bound_term_across_a_space_mid_word",
     {.support_terms = {"pad d:"}},
     "Keypad",
     R"(D:\Lib\Keypad.nki)",
     "Lib",
     0},
    {"query_mid_word_is_no_phrase",
     {.query = "male choir"},
     "Female Choir Ah",
     R"(D:\Voices\Female Choir Ah.nki)",
     "Voices",
     0},
    // The bonus texts count wherever they occur.
    {"bonus_text_mid_word",
     {.categories = {"drumkit"}, .category_terms = {"kit"}},
     "Remixwave Kit",
     R"(D:\S\Remixwave Kit.nki)",
     "S",
     38},
};

// ValuesIn copies the cases, but the copied initializer_lists still refer to the arrays belonging
// to SCORE_CASES.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreTable, ::testing::ValuesIn(SCORE_CASES),
                         [](const ::testing::TestParamInfo<ScoreCase>& info) {
                             // The label becomes the last part of the test name, as in
                             // Cases/ScoreTable.ScoresAndBuckets/phrase_in_path. GoogleTest
                             // therefore requires it to be unique and made of ASCII letters,
                             // digits and underscores.
                             return std::string(info.param.label);
                         });

// The first copy comes from the phrases, the second from the query. The table case
// query_equal_to_phrase holds the score of the same input to 38, a single hit.
TEST(ScoreEntry, QueryEqualToPhraseIsListedTwice) {
    const auto hit =
        score_entry(make_analysis({.query = "epic strings", .exact_phrases = {"epic strings"}}),
                    make_entry("Epic Strings", R"(D:\S\Epic Strings.nki)", "S"));
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->matched_phrases, list({"epic strings", "epic strings"}));
}

TEST(ScoreEntry, QueryIsAppendedAfterTheSortedPhrases) {
    const auto hit =
        score_entry(make_analysis({.query = "dark pad", .exact_phrases = {"pad", "dark"}}),
                    make_entry("Dark Pad", R"(D:\S\Dark Pad.nki)", "S"));
    ASSERT_NE(hit, std::nullopt);
    // Sorting the whole list would put "dark pad" between "dark" and "pad"; its place at the end
    // shows that the query is added after sorting.
    EXPECT_EQ(hit->matched_phrases, list({"dark", "pad", "dark pad"}));
}

// Both words of the query occur in the row, but never one after the other as "dark pad", so the
// query is no match as a whole.
TEST(ScoreEntry, QueryNotInTheTextIsNotAppended) {
    const auto hit = score_entry(make_analysis({.query = "dark pad", .exact_phrases = {"pad"}}),
                                 make_entry("Pad Dark", R"(D:\S\Pad Dark.nki)", "S"));
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->matched_phrases, list({"pad"}));
}

// No categories are given, so the category terms need not pass a filter, and the positive terms
// far outweigh the two negatives; the entry is kept and all three lists can be read.
TEST(ScoreEntry, ListsAreSortedByCodePointAndHoldEachTermOnce) {
    const auto hit =
        score_entry(make_analysis({.category_terms = {"viola", "violin", "vio"},
                                   .support_terms = {"soft", "legato", "\U0001F3BB", "\uFF53oft"},
                                   .negative_terms = {"f", "fx"}}),
                    make_entry("Soft Viola Violin ｓoft 🎻 FX",
                               R"(D:\Legato\Soft Viola Violin FX.nki)", "FX FX"));
    ASSERT_NE(hit, std::nullopt);
    // Terms that lie inside one another are each listed: "vio" matches at the start of both longer
    // words.
    EXPECT_EQ(hit->matched_category, list({"vio", "viola", "violin"}));
    // U+FF53 sorts before U+1F3BB by code point, though not by UTF-16 code unit.
    EXPECT_EQ(hit->matched_support, list({"legato", "soft", "\uFF53oft", "\U0001F3BB"}));
    // "fx" stands in the name, the path and twice in the library but is listed once. "f" matches
    // at the start of "fx", because the end of a term is not bound.
    EXPECT_EQ(hit->matched_negative, list({"f", "fx"}));
}

TEST(ScoreEntry, EmptyAndNullLibraryAreShownAsLibrary) {
    const QueryAnalysis analysis = make_analysis({.support_terms = {"pad"}});
    // The cast gives both items one type; without it, nullptr and "" would deduce different types
    // and the braced list would not compile.
    for (const char* library : {static_cast<const char*>(nullptr), ""}) {
        const auto hit = score_entry(analysis, make_entry("Pad", R"(D:\S\Pad.nki)", library));
        ASSERT_NE(hit, std::nullopt);
        // The word is for display only and is not searched: the table case
        // null_library_not_the_word_library finds no "library" in such a row.
        EXPECT_EQ(hit->library, "Library");
    }
    const auto hit = score_entry(analysis, make_entry("Pad", R"(D:\S\Pad.nki)", "Synths"));
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->library, "Synths");
}

// Lower-casing serves matching alone: "pad" finds "PAD", and the result still carries the row's
// own spelling.
TEST(ScoreEntry, ResultKeepsTheStoredTexts) {
    const auto hit = score_entry(make_analysis({.support_terms = {"pad"}}),
                                 make_entry("Warm PAD", R"(D:\Synths\Warm PAD.nki)", "My Synths"));
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->name, "Warm PAD");
    EXPECT_EQ(hit->path, R"(D:\Synths\Warm PAD.nki)");
    EXPECT_EQ(hit->library, "My Synths");
}

TEST(ScoreEntry, HalfOfACharacterAboveTheBasicPlaneOccursNowhere) {
    // U+1D400 is D835 DC00 in UTF-16; its low half followed by " pad" is no text of characters.
    QueryAnalysis analysis;
    // Set directly, since make_analysis decodes UTF-8, which cannot express half a surrogate pair.
    // A plain search by UTF-16 unit would find this term in the name, right after the D835.
    analysis.support_terms.insert(QString(QChar(0xDC00)) + QStringLiteral(" pad"));
    // A second term that does match, so that there is a result whose list and score can be
    // checked.
    analysis.support_terms.insert(QStringLiteral("pad"));
    const auto hit = score_entry(analysis, make_entry("\U0001D400 Pad", R"(D:\S\x.nki)", "S"));
    ASSERT_NE(hit, std::nullopt);
    EXPECT_EQ(hit->matched_support, list({"pad"}));
    // 6 + 7 for "pad" in the name; a hit on the half character would raise it.
    EXPECT_EQ(hit->score, 13);
}

// Rows whose texts have equal judged bits get the same verdict, whatever else their bits hold;
// a row with every judged bit zero gets none; and the judged bits do tell verdicts apart. The
// verdict read from the texts that hold bits, in any order, is judge()'s.
TEST(SearchTermsJudge, BitsTheRulesDoNotReadLeaveTheVerdictAsItIs) {
    // The bits a text has in a row, as the paths set them.
    const std::uint8_t kinds[] = {
        0,
        ANYWHERE,
        ANYWHERE | IN_TEXT,
        ANYWHERE | IN_TEXT | IN_NAME,
        ANYWHERE | IN_TEXT | IN_NAME | IN_PATH,
        ANYWHERE | IN_TEXT | IN_PATH,
        ANYWHERE | IN_TEXT | IN_LIBRARY,
        ANYWHERE | IN_TEXT | IN_PATH | IN_LIBRARY,
        IN_METADATA,
        ANYWHERE | IN_METADATA,
        ANYWHERE | IN_TEXT | IN_METADATA,
        ANYWHERE | IN_TEXT | IN_NAME | IN_METADATA,
        ANYWHERE | IN_TEXT | IN_LIBRARY | IN_METADATA,
    };
    // Chosen so that each scoring rule has something to read, and so that some texts belong to
    // several sets. "keys" is both a category term and a negative, and "drum kit" is query, phrase
    // and bonus text, so one text's bits can feed more than one rule.
    const GivenAnalysis analyses[] = {
        {.query = "epic strings",
         .categories = {"strings"},
         .category_terms = {"strings", "violin", "cello"},
         .exact_phrases = {"epic strings"},
         .support_terms = {"epic", "lush"},
         .negative_terms = {"fx"}},
        // A phrase that is a bonus row's text too, and the drum kit bonuses.
        {.query = "drum kit",
         .categories = {"drumkit"},
         .category_terms = {"kit", "drums"},
         .exact_phrases = {"drum kit"},
         .support_terms = {"kontakt 8"}},
        {.query = "warm pad",
         .category_terms = {"pad"},
         .support_terms = {"warm", "soft"},
         .negative_terms = {"lead"},
         .strict_mode = true},
        // Texts of several sets: the query a support term, a bonus text a category term.
        {.query = "soft",
         .categories = {"drumkit"},
         .category_terms = {"soft", "keys", "mixwave"},
         .exact_phrases = {"soft keys"},
         .support_terms = {"soft", "studio drummer"},
         .negative_terms = {"keys"}},
    };
    // The fixed seed repeats the same rows on each run of a build, so a reported round can be
    // found again.
    std::mt19937 rng(20261221);
    for (const GivenAnalysis& given : analyses) {
        // Failures print only the round, which starts again at 0 for each analysis; the query
        // tells which analysis it was.
        SCOPED_TRACE(given.query);
        const SearchTerms terms(make_analysis(given));
        // A row is an array of n bytes, one for each text, indexed by the text's id.
        const std::size_t n = terms.texts().size();
        // Masks a text's bits down to those that its own rules read, so two different bytes can
        // count as equal here.
        const auto judged = [&](const std::vector<std::uint8_t>& where, std::uint32_t id) {
            return SearchTerms::judged_bits(terms.reads(id), where[id]);
        };
        // Counters that keep the test from passing on empty comparisons, for instance if nearly
        // all rows were dropped.
        int verdicts = 0, told_apart = 0;
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::uint8_t> a(n), b(n), c(n);
            bool all_zero = true;
            for (std::uint32_t id = 0; id < n; ++id) {
                a[id] = kinds[rng() % std::size(kinds)];
                // Another row with the same judged bits for this text.
                do {
                    // Draws until the judged bits agree. This comes to an end because the kind
                    // drawn for a[id] is itself among the 13 and always fits; other kinds fit when
                    // they differ only in bits that no rule of this text reads.
                    b[id] = kinds[rng() % std::size(kinds)];
                } while (judged(b, id) != judged(a, id));
                // Drawn independently of a, to show further down that judged bits do make a
                // difference.
                c[id] = kinds[rng() % std::size(kinds)];
                all_zero = all_zero && judged(a, id) == 0;
            }
            const std::optional<Verdict> va = terms.judge(a.data());
            const std::optional<Verdict> vb = terms.judge(b.data());
            // The same verdict read from the texts that hold bits alone.
            std::vector<std::uint32_t> holding;
            for (std::uint32_t id = 0; id < n; ++id) {
                // Tests the raw byte, not the judged bits, so the list also holds texts whose bits
                // no rule reads; judge_texts has to pass over those without effect.
                if (a[id] != 0) holding.push_back(id);
            }
            // Shuffled because the verdict must not depend on the order in which texts are met.
            std::shuffle(holding.begin(), holding.end(), rng);
            // The ids select the texts, while the bits still come from the full array, indexed by
            // id.
            const std::optional<Verdict> sparse =
                terms.judge_texts(holding.data(), holding.size(), a.data());
            // Ends the test on a mismatch, as the lines below read both optionals once va holds a
            // value.
            ASSERT_EQ(sparse.has_value(), va.has_value()) << round;
            if (va) {
                EXPECT_EQ(sparse->score, va->score) << round;
                EXPECT_EQ(sparse->bucket, va->bucket) << round;
            }
            // Equal judged bits must agree on being dropped as well as on score and bucket.
            ASSERT_EQ(va.has_value(), vb.has_value()) << round;
            if (va) {
                ++verdicts;
                EXPECT_EQ(va->score, vb->score) << round;
                EXPECT_EQ(va->bucket, vb->bucket) << round;
            }
            // With nothing judged there are no points, so the row must be dropped under any of the
            // analyses.
            if (all_zero) {
                EXPECT_FALSE(va.has_value()) << round;
            }
            const std::optional<Verdict> vc = terms.judge(c.data());
            bool same_judged = true;
            for (std::uint32_t id = 0; id < n; ++id) {
                same_judged = same_judged && judged(a, id) == judged(c, id);
            }
            // Two dropped rows count as the same verdict. The test on !va comes first, so neither
            // optional is read unless both hold a value.
            const bool same_verdict = va.has_value() == vc.has_value() &&
                                      (!va || (va->score == vc->score && va->bucket == vc->bucket));
            // Different judged bits may still lead to the same verdict, so such a round is no
            // failure; only the rounds that do differ are counted.
            if (!same_judged && !same_verdict) ++told_apart;
        }
        // More than a tenth of the 3000 rounds must give a verdict, and as many must tell rows
        // apart, for each analysis on its own.
        EXPECT_GT(verdicts, 300);
        EXPECT_GT(told_apart, 300);
    }
}

// Fixes the exact lower-case words, which PrintTo also writes into failure messages.
TEST(BucketName, NamesBothBuckets) {
    EXPECT_EQ(bucket_name(Bucket::precise), "precise");
    EXPECT_EQ(bucket_name(Bucket::broad), "broad");
}

}  // namespace
}  // namespace tembrio
