// `tembrio-cli search` with the third list, in-process over an index in this test's data folder.
#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "index/index_database.h"
#include "tests/related/related_fixture.h"
#include "search/related_results.h"
#include "messages/related_texts.h"
#include "search/result_grouping.h"
#include "settings/settings.h"
#include "messages/messages.h"
#include "tests/support/cli_in_process.h"

namespace tembrio {
namespace {

class RelatedCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ensure_app_dir();
        QFile::remove(DB);
        QFile::remove(CUSTOM_TERMS_FILE);
        ensure_database(DB);
        replace_sounds(DB, test::related_fixture());
    }
};

std::vector<RelatedResult> expected_related(const char* query) {
    const QueryAnalysis analysis = analyze_query(QString::fromUtf8(query));
    const SearchOutcome outcome = search_index(DB, analysis);
    return search_related(DB, QString::fromUtf8(query), builtin_dictionary(), analysis, outcome);
}

TEST_F(RelatedCommand, JsonGainsTheRelatedArray) {
    const test::ProcessRun run =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("--json"),
                                  QStringLiteral("男声")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    const std::vector<RelatedResult> related = expected_related("男声");
    ASSERT_GE(related.size(), 3u);
    ASSERT_EQ(json["related"].size(), related.size());
    EXPECT_EQ(json["precise"].size(), 1u);
    EXPECT_EQ(json["status"],
              QString(search_status_text(1, 0) + related_status_text(qsizetype(related.size())))
                  .toStdString());
    for (std::size_t i = 0; i < related.size(); ++i) {
        EXPECT_EQ(json["related"][i]["name"], related[i].hit.name.toStdString());
        EXPECT_EQ(json["related"][i]["score"], related[i].hit.score);
        EXPECT_EQ(json["related"][i]["extended_terms"].size(),
                  std::size_t(related[i].extended_terms.size()));
    }
    EXPECT_EQ(std::string(json["status"]).find("另有 "), std::string(json["status"]).find("。") + 3);
}

TEST_F(RelatedCommand, PlainSearchPrintsTheListAfterTheOtherTwo) {
    const test::ProcessRun run =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("男声")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    const std::vector<RelatedResult> related = expected_related("男声");
    const QString header = related_header_text(qsizetype(related.size()));
    const qsizetype at = out.indexOf(u'\n' + header + u'\n');
    ASSERT_GT(at, out.indexOf(QStringLiteral("其他结果（0）")));
    EXPECT_TRUE(out.startsWith(search_status_text(1, 0) +
                               related_status_text(qsizetype(related.size())) + u'\n'));
    // Grouped by library as the other lists are.
    EXPECT_TRUE(out.mid(at).contains(QStringLiteral("\n  Olympus Elements\n    Olympus Elements Tenors (")));
}

TEST_F(RelatedCommand, TheCancellableSearchGivesTheSameOrNothing) {
    const QueryAnalysis analysis = analyze_query(QStringLiteral("女声"));
    const SearchOutcome outcome = search_index(DB, analysis);
    const std::vector<RelatedResult> plain =
        search_related(DB, QStringLiteral("女声"), builtin_dictionary(), analysis, outcome);
    ASSERT_FALSE(plain.empty());
    std::atomic<bool> cancel{false};
    const std::vector<RelatedResult> running =
        search_related(DB, QStringLiteral("女声"), builtin_dictionary(), analysis, outcome, cancel);
    ASSERT_EQ(running.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(running[i].hit.path, plain[i].hit.path);
        EXPECT_EQ(running[i].extended_terms, plain[i].extended_terms);
    }
    cancel = true;
    EXPECT_TRUE(search_related(DB, QStringLiteral("女声"), builtin_dictionary(), analysis, outcome,
                               cancel)
                    .empty());
}

TEST_F(RelatedCommand, TraditionalChineseSearchesAsSimplified) {
    const test::ProcessRun simplified =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("男声")});
    const test::ProcessRun traditional =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("男聲")});
    ASSERT_EQ(traditional.status, 0);
    EXPECT_EQ(traditional.out, simplified.out);
    const test::ProcessRun drums =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("战争鼓")});
    const test::ProcessRun drums_t =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("戰爭鼓")});
    EXPECT_EQ(drums_t.out, drums.out);
    EXPECT_TRUE(QString::fromUtf8(drums.out).contains(QStringLiteral("Taiko Ensemble Hits")));
}

}  // namespace
}  // namespace tembrio
