// Runs `tembrio-cli search` in-process over an index in this test's own data folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "tests/scoring/scoring_fixtures.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::make_entry;

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

CliRun run_search(const QStringList& arguments) {
    const test::ProcessRun run =
        test::run_cli_in_process(QStringList{QStringLiteral("search")} + arguments);
    return {run.status, run.out.toStdString(), run.err.toStdString()};
}

class SearchCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The test rewrites the index in the data folder: never the user's own.
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ensure_app_dir();
        QFile::remove(DB);
        ensure_database(DB);
    }

    // "小提琴" analyses to the category "strings" with its seven terms, the exact phrases
    // violin and violins, the support term violins and the normalised query 小提琴.
    static void write_violin_index() {
        replace_sounds(
            DB,
            {make_entry("Violin Legato", R"(D:\Orchestra\Strings\Violin Legato.nki)", "Orchestra"),
             make_entry("Cello Sustain", R"(D:\Orchestra\Strings\Cello Sustain.nki)", "Orchestra"),
             make_entry("小提琴 Solo", R"(D:\民乐\小提琴 Solo.nki)", "民乐"),
             make_entry("Viola Pad", R"(D:\Synths\Viola Pad.nki)", "synths"),
             make_entry("Kick", R"(D:\Drums\Kick.nki)", nullptr),
             make_entry("Violins Ensemble", R"(D:\Kontakt 8\Violins Ensemble.nki)", ""),
             make_entry("Strings FX", R"(D:\Orchestra\FX\Strings FX.nki)", "orchestra")});
    }
};

TEST_F(SearchCommand, PrintsTheStatusAndTheTree) {
    write_violin_index();
    const CliRun run = run_search({QStringLiteral("小提琴")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "搜索完成：精准结果 4 个，其他结果 2 个。\n"
              "精准结果（4）\n"
              "  Library\n"
              "    Violins Ensemble (99)\n"
              "  Orchestra\n"
              "    Violin Legato (54)\n"
              "    Cello Sustain (16)\n"
              "  民乐\n"
              "    小提琴 Solo (38)\n"
              "其他结果（2）\n"
              "  orchestra\n"
              "    Strings FX (8)\n"
              "  synths\n"
              "    Viola Pad (8)\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(SearchCommand, PrintsJsonWithEveryField) {
    write_violin_index();
    const CliRun run = run_search({QStringLiteral("--json"), QStringLiteral("  小提琴\u3000")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto json = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(json["status"], "搜索完成：精准结果 4 个，其他结果 2 个。");
    ASSERT_EQ(json["precise"].size(), 4u);
    ASSERT_EQ(json["broad"].size(), 2u);
    const nlohmann::ordered_json expected_first = {
        {"name", "Violins Ensemble"},
        {"path", R"(D:\Kontakt 8\Violins Ensemble.nki)"},
        {"library", "Library"},
        {"score", 99},
        {"bucket", "precise"},
        {"matched_category", {"violin"}},
        {"matched_support", {"violins"}},
        {"matched_phrases", {"violin", "violins"}},
        {"matched_negative", nlohmann::ordered_json::array()}};
    EXPECT_EQ(json["precise"][0], expected_first);
    EXPECT_EQ(json["precise"][2]["matched_phrases"], nlohmann::ordered_json({"小提琴"}));
    EXPECT_EQ(json["broad"][0]["name"], "Strings FX");
    EXPECT_EQ(json["broad"][0]["bucket"], "broad");
}

TEST_F(SearchCommand, EmptyQueryAsksForOne) {
    write_violin_index();
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral(" \u3000 ")}}) {
        const CliRun run = run_search(arguments);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "请输入搜索内容\n");
    }
    const CliRun json = run_search({QStringLiteral("--json"), QString()});
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out),
              nlohmann::ordered_json({{"status", "请输入搜索内容"},
                                      {"precise", nlohmann::ordered_json::array()},
                                      {"broad", nlohmann::ordered_json::array()}}));
}

TEST_F(SearchCommand, EmptyIndexAsksForAScan) {
    const CliRun run = run_search({QStringLiteral("小提琴")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "没有可搜索的本地索引，请先扫描音色\n");
}

TEST_F(SearchCommand, NoHitIsASearchWithTwoEmptyBucketsAndNamesWhatToTry) {
    write_violin_index();
    const CliRun run = run_search({QStringLiteral("钢琴")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The hints the window and `search -` give, in the same status sentence.
    EXPECT_EQ(run.out,
              "搜索完成：精准结果 0 个，其他结果 0 个。可以试试：老钢琴、电钢琴、电影钢琴。\n"
              "精准结果（0）\n其他结果（0）\n");
    const CliRun json = run_search({QStringLiteral("--json"), QStringLiteral("钢琴")});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out)["status"],
              "搜索完成：精准结果 0 个，其他结果 0 个。可以试试：老钢琴、电钢琴、电影钢琴。");
}

TEST_F(SearchCommand, DamagedIndexAsksForAScanThatRebuildsIt) {
    // Enough rows for many pages; every page after the schema and the first b-tree pages is
    // overwritten, so the schema still reads but the table scan meets the damage.
    std::vector<SoundEntry> entries;
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("Violin %1").arg(i);
        entries.push_back({name, QStringLiteral("D:\\Lib\\") + name + QStringLiteral(".nki"),
                           QStringLiteral("Lib")});
    }
    replace_sounds(DB, entries);
    QFile file(DB);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype page = 4096;
    ASSERT_GT(bytes.size(), 20 * page);
    for (qsizetype i = 6 * page; i < bytes.size(); ++i) bytes[i] = char(0xA5);
    file.seek(0);
    file.write(bytes);
    file.close();

    // A failure, as `search -` reports it: the engine's reason, then what to do, both on
    // standard error; nothing on standard output.
    for (const QStringList& words :
         {QStringList{QStringLiteral("小提琴")},
          QStringList{QStringLiteral("--json"), QStringLiteral("小提琴")}}) {
        const CliRun run = run_search(words);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        const std::size_t reason = run.err.find("malformed");  // the engine's reason
        ASSERT_NE(reason, std::string::npos) << run.err;
        EXPECT_NE(run.err.find("本地索引已损坏，请扫描音色重建索引\n", reason), std::string::npos)
            << run.err;
    }
}

TEST_F(SearchCommand, MoreThanOneQueryIsAUsageError) {
    const CliRun run = run_search({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("用法：tembrio-cli search"), std::string::npos);
}

}  // namespace
}  // namespace tembrio
