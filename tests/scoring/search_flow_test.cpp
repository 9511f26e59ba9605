// The search as one flow: the same lists as analysis and search_index give, and every way it
// ends as a kind.
#include "search/search_flow.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>

#include "index/index_database.h"
#include "messages/messages.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "tests/scoring/scoring_fixtures.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

class SearchFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = dir_.filePath(QStringLiteral("sounds.db"));
        builtin_ = load_search_dictionary(dir_.filePath(QStringLiteral("no_terms.json")));
    }

    QTemporaryDir dir_;
    QString db_;
    SearchDictionary builtin_;
};

TEST_F(SearchFlow, GivesTheListsOfAnalysisAndSearchWithTheDictionarysNote) {
    ensure_database(db_);
    replace_sounds(db_, test::worked_example_entries());
    const QString query = QStringLiteral("epic strings");
    const SearchDictionary noted{builtin_.dictionary, QStringLiteral("（词条文件有误）")};

    const SearchRun run = perform_search(query, db_, noted);

    ASSERT_EQ(run.kind, SearchRun::Kind::results);
    ASSERT_NE(run.outcome, nullptr);
    const SearchOutcome direct = search_index(db_, analyze_query(query, *builtin_.dictionary));
    EXPECT_EQ(run.outcome->precise.size(), direct.precise.size());
    EXPECT_EQ(run.outcome->broad.size(), direct.broad.size());
    ASSERT_FALSE(direct.precise.empty());
    EXPECT_EQ(run.outcome->precise.front().path, direct.precise.front().path);
    EXPECT_EQ(run.status_suffix, noted.problem_text);
    EXPECT_EQ(search_run_status(run),
              search_status_text(qsizetype(direct.precise.size()), qsizetype(direct.broad.size())) +
                  noted.problem_text);
}

TEST_F(SearchFlow, AnEmptyIndexADamagedOneAndACancelEachEndAsTheirKind) {
    ensure_database(db_);
    EXPECT_EQ(perform_search(QStringLiteral("taiko"), db_, builtin_).kind,
              SearchRun::Kind::index_empty);

    replace_sounds(db_, test::worked_example_entries());
    const std::atomic<bool> cancel{true};
    const SearchRun cancelled = perform_search(QStringLiteral("taiko"), db_, builtin_, &cancel);
    EXPECT_EQ(cancelled.kind, SearchRun::Kind::cancelled);
    EXPECT_EQ(cancelled.outcome, nullptr);

    const QString damaged = dir_.filePath(QStringLiteral("damaged.db"));
    test::write_file(damaged, QByteArray(4096, 'x'));
    const SearchRun run = perform_search(QStringLiteral("taiko"), damaged, builtin_);
    EXPECT_EQ(run.kind, SearchRun::Kind::index_damaged);
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(run.outcome, nullptr);
}

}  // namespace
}  // namespace tembrio
