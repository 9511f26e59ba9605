// search_index streams the rows and matches all terms in one pass; these tests hold it to the
// plain path, rank_entries over read_sounds, on databases written row by row with SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/index_search.h"
#include "search/presets.h"
#include "search/word_starts.h"

namespace tembrio {
namespace {

using test::make_analysis;
using test::make_entry;

// Compares hit by hit so that a difference names the first hit that differs.
void expect_same(const std::vector<ScoredResult>& fast, const std::vector<ScoredResult>& plain,
                 const char* list_name) {
    ASSERT_EQ(fast.size(), plain.size()) << list_name;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i], plain[i]) << list_name << " hit " << i;
    }
}

void expect_same_outcome(const QString& db_path, const QueryAnalysis& analysis) {
    const SearchOutcome fast = search_index(db_path, analysis);
    const SearchOutcome plain = rank_entries(analysis, read_sounds(db_path));
    EXPECT_EQ(fast.index_empty, plain.index_empty);
    expect_same(fast.precise, plain.precise, "precise");
    expect_same(fast.broad, plain.broad, "broad");
}

class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
    }
    QTemporaryDir dir_;
    QString db_path_;
};

TEST(Caseless, LowerCaseLeavesEveryCaselessCharacterAsItIs) {
    std::size_t checked = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (!is_caseless(c)) continue;
        const QString text = QString::fromUcs4(&c, 1);
        ASSERT_EQ(text.toLower(), text) << "U+" << std::hex << std::uint32_t(c);
        ++checked;
    }
    EXPECT_GT(checked, 20000u);  // the ideographs at least
}

TEST_F(SearchIndexTest, WorkedExampleThroughTheDatabase) {
    ensure_database(db_path_);
    replace_sounds(db_path_, test::worked_example_entries());
    const QueryAnalysis analysis = test::worked_example_analysis();
    const SearchOutcome outcome = search_index(db_path_, analysis);
    ASSERT_EQ(outcome.precise.size(), 2u);
    ASSERT_EQ(outcome.broad.size(), 1u);
    EXPECT_EQ(outcome.precise[0].name, "Epic Strings Legato");
    EXPECT_EQ(outcome.precise[0].score, 69);
    EXPECT_EQ(outcome.precise[0].matched_phrases, test::list({"epic strings", "epic strings"}));
    EXPECT_EQ(outcome.precise[0].matched_support, test::list({"cinematic", "epic"}));
    EXPECT_EQ(outcome.precise[1].name, "Cello Sustain");
    EXPECT_EQ(outcome.precise[1].score, 21);
    EXPECT_EQ(outcome.broad[0].name, "Violin Strings FX");
    EXPECT_EQ(outcome.broad[0].score, 6);
    EXPECT_EQ(outcome.broad[0].matched_negative, test::list({"fx"}));
    expect_same_outcome(db_path_, analysis);
}

TEST_F(SearchIndexTest, EmptyIndexIsReported) {
    ensure_database(db_path_);
    const SearchOutcome outcome = search_index(db_path_, make_analysis({.query = "pad"}));
    EXPECT_TRUE(outcome.index_empty);
    EXPECT_TRUE(outcome.precise.empty());
    EXPECT_TRUE(outcome.broad.empty());
}

TEST_F(SearchIndexTest, IndexWithoutHitsIsNotEmpty) {
    write_rows(db_path_, {{"Kick", R"(D:\Drums\Kick.nki)", "Drums"}});
    const SearchOutcome outcome = search_index(db_path_, make_analysis({.query = "pad"}));
    EXPECT_FALSE(outcome.index_empty);
    EXPECT_TRUE(outcome.precise.empty());
    EXPECT_TRUE(outcome.broad.empty());
}

TEST_F(SearchIndexTest, DatabaseWithoutTableThrows) {
    // Opening creates an empty file without the table.
    EXPECT_THROW(search_index(db_path_, make_analysis({.query = "pad"})), DatabaseError);
}

TEST_F(SearchIndexTest, FolderInPlaceOfTheDatabaseThrows) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sounds.db")));
    EXPECT_THROW(search_index(db_path_, make_analysis({.query = "pad"})), DatabaseError);
}

TEST_F(SearchIndexTest, NullAndEmptyLibraries) {
    write_rows(db_path_, {{"Pad", R"(D:\Strings\Pad.nki)", std::nullopt},
                          {"Pad", R"(D:\Strings\Pad 2.nki)", std::string()},
                          {"Pad", R"(D:\Strings\Pad 3.nki)", std::string("Strings")}});
    const QueryAnalysis analysis = make_analysis({.support_terms = {"strings"}});
    const SearchOutcome outcome = search_index(db_path_, analysis);
    // The NULL and empty libraries give no library placement, only the path's.
    ASSERT_EQ(outcome.broad.size(), 3u);
    EXPECT_EQ(outcome.broad[0].library, "Strings");
    EXPECT_EQ(outcome.broad[0].score, 6 + 5);
    EXPECT_EQ(outcome.broad[1].library, "Library");
    EXPECT_EQ(outcome.broad[1].path, R"(D:\Strings\Pad.nki)");
    EXPECT_EQ(outcome.broad[1].score, 6 + 4);
    EXPECT_EQ(outcome.broad[2].library, "Library");
    EXPECT_EQ(outcome.broad[2].score, 6 + 4);
    expect_same_outcome(db_path_, analysis);
}

TEST_F(SearchIndexTest, SameResultsAsThePlainPathOnRandomIndexes) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        RandomIndex random(seed);
        const std::vector<RawRow> rows = random.rows(400);
        write_rows(db_path_, rows);
        for (int i = 0; i < 40; ++i) {
            const QueryAnalysis analysis = random.analysis(rows);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " analysis " << i);
            expect_same_outcome(db_path_, analysis);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(SearchIndexTest, RandomAnalysesFindHits) {
    // Guards the test above against analyses that match nothing.
    RandomIndex random(7);
    const std::vector<RawRow> rows = random.rows(400);
    write_rows(db_path_, rows);
    std::size_t hits = 0;
    for (int i = 0; i < 40; ++i) {
        const SearchOutcome outcome = search_index(db_path_, random.analysis(rows));
        hits += outcome.precise.size() + outcome.broad.size();
    }
    EXPECT_GT(hits, 400u);
}

TEST_F(SearchIndexTest, RandomAnalysesHoldTermsFoundOnlyInsideWords) {
    // Guards the equivalence test against analyses in which the word-start rule never decides:
    // many terms occur in a row's lower-cased text, but not where a word starts.
    RandomIndex random(7);
    const std::vector<RawRow> rows = random.rows(400);
    std::vector<MarkedText> texts;
    for (const RawRow& row : rows) {
        const QString text = QString::fromUtf8(row.name.data(), qsizetype(row.name.size())) +
                             QLatin1Char(' ') +
                             QString::fromUtf8(row.path.data(), qsizetype(row.path.size()));
        texts.push_back(lower_marking_starts(text));
    }
    std::size_t inside_only = 0, at_start = 0;
    for (int i = 0; i < 40; ++i) {
        const QueryAnalysis analysis = random.analysis(rows);
        for (const TextSet* set : {&analysis.exact_phrases, &analysis.category_terms,
                                   &analysis.support_terms, &analysis.negative_terms}) {
            for (const QString& term : *set) {
                if (!bound_to_word_start(term)) continue;
                for (const MarkedText& text : texts) {
                    if (!text.text.contains(term)) continue;
                    (occurs_at_word_start(term, text) ? at_start : inside_only) += 1;
                }
            }
        }
    }
    EXPECT_GT(inside_only, 200u);
    EXPECT_GT(at_start, 200u);
}

TEST_F(SearchIndexTest, SameResultsAsThePlainPathForEveryPreset) {
    RandomIndex random(99);
    std::vector<RawRow> rows = random.rows(300);
    const char* const NAMED[][3] = {
        {"Mixwave Drum Kit", R"(D:\Mixwave\Drums\Mixwave Drum Kit.nki)", "Mixwave"},
        {"Studio Drummer Kit", R"(D:\Studio Drummer\Studio Drummer Kit.nki)", "Studio Drummer"},
        {"Taiko Ensemble", R"(D:\Epic\Taiko Ensemble.nki)", "Epic Drums"},
        {"Warm Strings Legato", R"(D:\Strings\Warm Strings Legato.nki)", "Strings"},
        {"Solo Female Breathy", R"(D:\Voices\Solo Female Breathy.nki)", "Voices"},
        {"古筝 Guzheng", R"(D:\中国\古筝 Guzheng.nki)", "中国"},
        {"Distorted Guitar Crunch", R"(D:\Guitars\Distorted Guitar Crunch.nki)", "Guitars"},
        {"Grand Piano Felt", R"(D:\Kontakt 8\Grand Piano Felt.nki)", "Pianos"},
    };
    for (const auto& r : NAMED) rows.push_back({r[0], r[1], std::string(r[2])});
    write_rows(db_path_, rows);
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) {
            SCOPED_TRACE(preset.toStdString());
            expect_same_outcome(db_path_, analyze_query(preset));
        }
    }
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

TEST_F(SearchIndexTest, ACancelledSearchHoldsNoHitsAndAnUncancelledOneIsTheSame) {
    ensure_database(db_path_);
    replace_sounds(db_path_, test::worked_example_entries());
    const QueryAnalysis analysis = test::worked_example_analysis();
    std::atomic<bool> cancel{true};
    const SearchOutcome stopped = search_index(db_path_, analysis, cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.precise.empty());
    EXPECT_TRUE(stopped.broad.empty());
    cancel = false;
    const SearchOutcome full = search_index(db_path_, analysis, cancel);
    const SearchOutcome plain = search_index(db_path_, analysis);
    EXPECT_FALSE(full.cancelled);
    ASSERT_EQ(full.precise.size(), plain.precise.size());
    ASSERT_EQ(full.broad.size(), plain.broad.size());
    for (std::size_t i = 0; i < full.precise.size(); ++i) {
        EXPECT_EQ(full.precise[i].path, plain.precise[i].path);
        EXPECT_EQ(full.precise[i].score, plain.precise[i].score);
    }
}

}  // namespace
}  // namespace tembrio
