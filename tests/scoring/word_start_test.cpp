// Terms that start with an ASCII letter or digit occur only where a word starts. Each case is
// tried for every term set and for the query, with its text in the name, the path and the
// library, through the plain scoring and the search over the database.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "scoring_fixtures.h"
#include "search/index_search.h"
#include "search/query_analysis.h"
#include "search/word_starts.h"

namespace tembrio {
namespace {

using test::make_entry;

struct WordStartCase {
    const char* label;
    const char* term;
    const char* text;  // as stored
    bool occurs;
};

const WordStartCase CASES[] = {
    {"male_choir_inside_female_choir", "male choir", "Female Choir Ah", false},
    {"male_choir", "male choir", "Male Choir Oh", true},
    {"arp_inside_harp", "arp", "Harp Sustain", false},
    {"arp_inside_sharp", "arp", "Sharp Lead", false},
    {"arp_as_a_word", "arp", "Arp Pluck", true},
    {"camel_case_join", "pad", "SynthPad", true},
    {"capitals_throughout", "pad", "SYNTHPAD", false},
    {"lower_case_throughout", "pad", "synthpad", false},
    {"digits_after_letters", "808", "TR808", true},
    {"one_digit_after_letters", "2", "Vol2", true},
    {"inside_a_number", "08", "TR808", false},
    {"letters_after_digits", "kick", "808Kick", true},
    {"lower_case_letters_after_digits", "kick", "808kick", true},
    {"letters_after_letters_and_digits", "r808", "TR808", false},
    {"after_hyphen", "pad", "Synth-Pad", true},
    {"after_underscore", "pad", "Synth_Pad", true},
    {"after_dot", "pad", "Synth.Pad", true},
    {"after_backslash", "pad", "Synth\\Pad", true},
    {"after_slash", "pad", "Synth/Pad", true},
    {"after_chinese", "pad", "合成Pad", true},
    {"after_a_cased_letter_outside_ascii", "pad", "ÄPad", true},
    {"camel_case_in_a_text_lower_cased_by_unicode", "pad", "ÉtudePad", true},
    {"capitals_in_a_text_lower_cased_by_unicode", "pad", "ÉTUDEPAD", false},
    {"digit_after_letters_in_a_text_lower_cased_by_unicode", "2", "Über2", true},
    {"start_of_text", "pad", "Pad Warm", true},
    {"mid_word", "pad", "Keypads", false},
    {"end_not_bound", "string", "Strings", true},
    {"end_not_bound_drum", "drum", "Drums", true},
    {"phrase_at_a_word_start_later", "pad", "Keypad Pad", true},
    {"chinese_term_anywhere", "古筝", "Solo古筝", true},
    {"term_starting_outside_ascii_anywhere", "ärger", "GroßÄrger", true},
    {"term_starting_with_punctuation_anywhere", "-pad", "Synth-Pad", true},
    {"term_starting_with_a_space_anywhere", " choir", "Female Choir", true},
};

enum class Field { name, path, library };

// The case's text in one field; the other fields hold none of the terms.
SoundEntry entry_for(const WordStartCase& c, Field field) {
    const std::string text = c.text;
    switch (field) {
        case Field::name:
            return make_entry(c.text, R"(D:\Q\Q.nki)", "Q");
        case Field::path:
            return make_entry("Q", ("D:\\" + text + "\\Q.nki").c_str(), "Q");
        case Field::library:
            break;
    }
    return make_entry("Q", R"(D:\Q\Q.nki)", c.text);
}

enum class Role { phrase, category, support, negative, query };

// The case's term in one role, beside the phrase ".nki" that every entry holds (so that a hit
// with one negative term is kept and its lists can be read).
QueryAnalysis analysis_for(const WordStartCase& c, Role role) {
    QueryAnalysis a;
    a.exact_phrases.insert(QStringLiteral(".nki"));
    const QString term = QString::fromUtf8(c.term);
    switch (role) {
        case Role::phrase:
            a.exact_phrases.insert(term);
            break;
        case Role::category:
            a.category_terms.insert(term);
            break;
        case Role::support:
            a.support_terms.insert(term);
            break;
        case Role::negative:
            a.negative_terms.insert(term);
            break;
        case Role::query:
            a.normalized_query = term;
            break;
    }
    return a;
}

const QStringList& list_of(const ScoredResult& hit, Role role) {
    switch (role) {
        case Role::category:
            return hit.matched_category;
        case Role::support:
            return hit.matched_support;
        case Role::negative:
            return hit.matched_negative;
        default:
            return hit.matched_phrases;
    }
}

// The ".nki" phrase in the path: 24 + 8. The case's term as a support term adds 6 and its
// placement.
int support_score(const WordStartCase& c, Field field) {
    if (!c.occurs) return 32;
    return 32 + 6 + (field == Field::name ? 7 : field == Field::library ? 5 : 4);
}

class WordStarts : public ::testing::TestWithParam<WordStartCase> {};

TEST_P(WordStarts, EveryRoleInEveryField) {
    const WordStartCase& c = GetParam();
    const QString term = QString::fromUtf8(c.term);
    for (Field field : {Field::name, Field::path, Field::library}) {
        const SoundEntry entry = entry_for(c, field);
        for (Role role :
             {Role::phrase, Role::category, Role::support, Role::negative, Role::query}) {
            SCOPED_TRACE(testing::Message() << "field " << int(field) << " role " << int(role));
            const std::optional<ScoredResult> hit = score_entry(analysis_for(c, role), entry);
            ASSERT_NE(hit, std::nullopt);
            EXPECT_EQ(list_of(*hit, role).contains(term), c.occurs);
            if (role == Role::support) {
                EXPECT_EQ(hit->score, support_score(c, field));
            }
        }
    }
}

TEST_P(WordStarts, SearchOverTheIndexAgrees) {
    const WordStartCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("sounds.db"));
    ensure_database(db);
    const std::vector<SoundEntry> entries = {entry_for(c, Field::name), entry_for(c, Field::path),
                                             entry_for(c, Field::library)};
    replace_sounds(db, entries);
    for (Role role : {Role::phrase, Role::category, Role::support, Role::negative, Role::query}) {
        SCOPED_TRACE(testing::Message() << "role " << int(role));
        const QueryAnalysis analysis = analysis_for(c, role);
        const SearchOutcome fast = search_index(db, analysis);
        const SearchOutcome plain = rank_entries(analysis, entries);
        ASSERT_EQ(fast.precise.size(), plain.precise.size());
        ASSERT_EQ(fast.broad.size(), plain.broad.size());
        for (std::size_t i = 0; i < fast.precise.size(); ++i) {
            EXPECT_EQ(fast.precise[i], plain.precise[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordStarts, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<WordStartCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(WordStartRule, MaleVoiceNoLongerFindsTheFemaleChoir) {
    // "男声" looks for "male choir" and "male"; both lie inside "Female Choir", which therefore
    // used to be a precise hit.
    const std::vector<SoundEntry> entries = {
        make_entry("Female Choir Ah", R"(D:\Choirs\Female Choir Ah.nki)", "Choirs"),
        make_entry("Male Choir Oh", R"(D:\Choirs\Male Choir Oh.nki)", "Choirs")};
    const QueryAnalysis analysis = analyze_query(QStringLiteral("男声"));
    const auto female = score_entry(analysis, entries[0]);
    const auto male = score_entry(analysis, entries[1]);
    ASSERT_NE(male, std::nullopt);
    EXPECT_TRUE(male->matched_phrases.contains(QStringLiteral("male choir")));
    EXPECT_TRUE(male->matched_support.contains(QStringLiteral("male")));
    EXPECT_EQ(male->bucket, Bucket::precise);
    // Without its phrase the female choir has no category term either: the filter drops it.
    EXPECT_EQ(female, std::nullopt);
}

TEST(WordStartRule, AcrossTheSpaceBetweenFields) {
    // "pad d:" starts in the name: at a word start in "Pad", mid-word in "Keypad".
    QueryAnalysis analysis;
    analysis.support_terms.insert(QStringLiteral("pad d:"));
    const auto across = score_entry(analysis, make_entry("Pad", R"(D:\Q\Pad.nki)", "Q"));
    ASSERT_NE(across, std::nullopt);
    EXPECT_EQ(across->score, 6);  // matched, no placement
    EXPECT_EQ(score_entry(analysis, make_entry("Keypad", R"(D:\Q\Keypad.nki)", "Q")), std::nullopt);
}

TEST(WordStartRule, StartsWordTable) {
    struct Pair {
        char32_t previous, c;
        bool starts;
    };
    const Pair PAIRS[] = {
        {0, U'p', true},       {U' ', U'p', true},  {U'-', U'p', true},  {0x5408, U'P', true},
        {U'h', U'P', true},    {U'H', U'P', false}, {U'h', U'p', false}, {U'R', U'8', true},
        {U'8', U'0', false},   {U'8', U'K', true},  {U'8', U'k', true},  {U'H', U'a', false},
        {0x212A, U'i', true},  // the Kelvin sign is no ASCII letter
        {U'k', 0x212A, false}, {U'p', U'-', false},
    };
    for (const Pair& p : PAIRS) {
        EXPECT_EQ(starts_word(p.previous, p.c), p.starts)
            << "U+" << std::hex << std::uint32_t(p.previous) << " U+" << std::uint32_t(p.c);
    }
}

TEST(WordStartRule, BoundTermsStartWithAnAsciiLetterOrDigit) {
    EXPECT_TRUE(bound_to_word_start(u"pad"));
    EXPECT_TRUE(bound_to_word_start(u"808"));
    EXPECT_FALSE(bound_to_word_start(u"古筝"));
    EXPECT_FALSE(bound_to_word_start(u"ärger"));
    EXPECT_FALSE(bound_to_word_start(u"-pad"));
    EXPECT_FALSE(bound_to_word_start(u""));
}

TEST(LowerChar, EqualsTheUnicodeLowerCaseOfEveryCodePoint) {
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const LowerChar lowered = lower_char(c);
        ASSERT_EQ(QString::fromUcs4(lowered.chars, lowered.count),
                  QString::fromUcs4(&c, 1).toLower())
            << "U+" << std::hex << std::uint32_t(c);
    }
}

TEST(LowerMarkingStarts, GivesTheLowerCaseOfWholeTexts) {
    // Lower-casing character by character equals QString::toLower on whole texts, also where a
    // character's lower case is longer (İ) or lies in ASCII (the Kelvin sign).
    const char* const PIECES[] = {"A", "b",  "Σ", "ΣΑΣ", "İ",  "\u212A",   "ẞ", "Ǆ",
                                  "𐐀", "古", " ", "8",   "Ａ", "\xC3\x89", "-"};
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        QString stored;
        for (int n = int(rng() % 8); n > 0; --n) {
            stored += QString::fromUtf8(PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])]);
        }
        const MarkedText marked = lower_marking_starts(stored);
        ASSERT_EQ(marked.text, stored.toLower()) << stored.toStdString();
        ASSERT_EQ(marked.starts.size(), std::size_t(marked.text.size()));
    }
}

TEST(LowerMarkingStarts, MarksTheFirstUnitOfEachStartingCharacter) {
    // "İ" lowers to two characters; only the first may start a word. "𐐀" takes two units.
    const MarkedText marked = lower_marking_starts(u"İPad 𐐀x8");
    EXPECT_EQ(marked.text, QString::fromUtf8("i\u0307pad \U00010428x8"));
    // i, dot, p, a, d, space, two units of the Deseret letter, x, 8
    const std::vector<bool> expected = {true,  false, true,  false, false,
                                        false, true,  false, true,  true};
    EXPECT_EQ(marked.starts, expected);
}

}  // namespace
}  // namespace tembrio
