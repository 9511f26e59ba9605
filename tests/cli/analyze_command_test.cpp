// `tembrio-cli analyze`: run in-process, and as a program where its data must be missing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace {

using CliRun = tembrio::test::ProcessRun;

QString cli_path() { return tembrio::test::cli_program(); }

CliRun run_cli(const QStringList& arguments) {
    return tembrio::test::run_cli_in_process(arguments);
}

std::vector<std::string> strings(const nlohmann::ordered_json& array) {
    std::vector<std::string> out;
    for (const auto& item : array) out.push_back(item.get<std::string>());
    return out;
}

TEST(AnalyzeCommand, PrintsTheRecordAsJson) {
    const CliRun run = run_cli({QStringLiteral("analyze"), QStringLiteral("女声")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    // UTF-8 as it stands, not \u escapes, and two-space indentation.
    EXPECT_TRUE(run.out.contains("\n  \"normalized_query\": \"女声\",\n")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("\\u"));

    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    std::vector<std::string> names;
    for (const auto& [name, value] : json.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"normalized_query", "keywords", "categories",
                                               "category_terms", "exact_phrases", "support_terms",
                                               "negative_terms", "strict_mode"}));
    EXPECT_EQ(json["normalized_query"], "女声");
    // Keywords in their own order, sets sorted by code point.
    EXPECT_EQ(strings(json["keywords"]),
              (std::vector<std::string>{"女声", "female vocal", "solo female", "female choir",
                                        "claire", "freyja", "voices of passion"}));
    EXPECT_EQ(strings(json["categories"]), (std::vector<std::string>{"voice"}));
    EXPECT_EQ(strings(json["category_terms"]),
              (std::vector<std::string>{"female vocal", "male vocal", "solo female", "solo male",
                                        "vocal", "voice"}));
    EXPECT_EQ(strings(json["exact_phrases"]),
              (std::vector<std::string>{"claire", "female choir", "female vocal", "freyja",
                                        "solo female", "voices of passion"}));
    EXPECT_EQ(strings(json["support_terms"]),
              (std::vector<std::string>{"airy", "alto", "breathy", "claire", "female",
                                        "female choir", "freyja", "soprano", "voices of passion"}));
    EXPECT_EQ(strings(json["negative_terms"]),
              (std::vector<std::string>{"bass voice", "drum", "guitar", "male vocal", "tenor"}));
    ASSERT_TRUE(json["strict_mode"].is_boolean());
    EXPECT_TRUE(json["strict_mode"].get<bool>());
}

TEST(AnalyzeCommand, TextAfterDoubleDashIsTheQuery) {
    const CliRun run = run_cli({QStringLiteral("analyze"), QStringLiteral("--"), QStringLiteral("--Keypad")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    EXPECT_EQ(json["normalized_query"], "--keypad");
    EXPECT_EQ(strings(json["categories"]), (std::vector<std::string>{"synth"}));
    ASSERT_TRUE(json["strict_mode"].is_boolean());
    EXPECT_FALSE(json["strict_mode"].get<bool>());
}

TEST(AnalyzeCommand, RejectsAMissingQueryAndUnknownOptions) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("analyze")},
          QStringList{QStringLiteral("analyze"), QStringLiteral("--pad")},
          QStringList{QStringLiteral("analyze"), QStringLiteral("a"), QStringLiteral("b")}}) {
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.trimmed().isEmpty());
    }
}

TEST(AnalyzeCommand, MissingSegmenterDataIsAFailureWithItsReason) {
    // A copy of the program in a folder without the segmenter's data beside it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QFileInfo(cli_path()).fileName());
    ASSERT_TRUE(QFile::copy(cli_path(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(cli_path())));

    const CliRun run = tembrio::test::run_program(copy, {QStringLiteral("analyze"), QStringLiteral("温暖的弦乐")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(run.err.trimmed().isEmpty());
}

}  // namespace
