// `tembrio-cli terms` and its edits, and the user's terms as analyze, search and cut see them;
// in-process on this test program's data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::read_file;
using test::write_file;

class TermsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The commands work on the data folder: never the user's own.
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ensure_app_dir();
        QFile::remove(CUSTOM_TERMS_FILE);
        QFile::remove(DB);
    }

    static test::TextRun cli(const QStringList& words) {
        return test::as_text(test::run_cli_in_process(words));
    }

    static void write_index() {
        ensure_database(DB);
        replace_sounds(DB, {
                               {"Tang Dynasty Guitar",
                                "D:\\Libs\\Tang Band\\Tang Dynasty Guitar.nki", "Tang Band"},
                               {"Huqin Solo", "D:\\Libs\\World\\Huqin Solo.nki", "World"},
                               {"Erhu Legato", "D:\\Libs\\World\\Erhu Legato.nki", "World"},
                           });
    }
};

TEST_F(TermsCommand, WithoutAFileNothingIsListedAndNothingIsMade) {
    const test::TextRun run = cli({"terms"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_FALSE(QFileInfo::exists(CUSTOM_TERMS_FILE));
}

TEST_F(TermsCommand, AddAndRemoveEditTheFileInTheDictionarysForm) {
    test::TextRun run = cli({"terms", "add", " Shreddage ", "Shreddage 3", "METAL guitar"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "已为“shreddage”添加 2 个词条\n");
    run = cli({"terms", "add", "二胡", "huqin"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(read_file(CUSTOM_TERMS_FILE).toStdString(),
              format_json({{"shreddage", {"shreddage 3", "metal guitar"}}, {"二胡", {"huqin"}}},
                          LINE_BREAK));
#ifndef _WIN32
    // Group and other bits exist on POSIX only; on Windows the data folder's ACL decides.
    EXPECT_EQ(
        QFile::permissions(CUSTOM_TERMS_FILE) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
#endif

    run = cli({"terms"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "shreddage\tshreddage 3\tmetal guitar\n二胡\thuqin\n");

    run = cli({"terms", "add", "SHREDDAGE", "shreddage 3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "这些词条已在“shreddage”下\n");

    run = cli({"terms", "remove", "shreddage", "Metal Guitar"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "已从“shreddage”删除 1 个词条\n");
    run = cli({"terms", "remove", "shreddage", "metal guitar"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "“shreddage”下没有这些词条\n");
    run = cli({"terms", "remove", "二胡"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "已删除自定义词条：二胡\n");
    run = cli({"terms", "remove", "二胡"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "自定义词条中没有该键：二胡\n");
    EXPECT_EQ(cli({"terms"}).out, "shreddage\tshreddage 3\n");
}

// Copies of the program started together, each adding its own key: each edit waits for the
// one before, so none is lost and the file stays one whole object.
TEST_F(TermsCommand, EditsStartedAtOnceAreAllKept) {
    constexpr int COPIES = 16;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < COPIES; ++i) {
        auto copy = std::make_unique<QProcess>();
        copy->start(test::cli_program(),
                    {"terms", "add", QString("key%1").arg(i), QString("term%1").arg(i)});
        copies.push_back(std::move(copy));
    }
    for (int i = 0; i < COPIES; ++i) {
        QProcess& copy = *copies[std::size_t(i)];
        ASSERT_TRUE(copy.waitForFinished(60000)) << "copy " << i << " did not end";
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << "copy " << i;
        EXPECT_EQ(copy.exitCode(), 0)
            << "copy " << i << ": " << copy.readAllStandardError().toStdString();
    }
    const nlohmann::json saved =
        nlohmann::json::parse(read_file(CUSTOM_TERMS_FILE).toStdString(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << read_file(CUSTOM_TERMS_FILE).toStdString();
    nlohmann::json expected = nlohmann::json::object();
    for (int i = 0; i < COPIES; ++i) {
        expected["key" + std::to_string(i)] = nlohmann::json::array({"term" + std::to_string(i)});
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(QDir(APP_DIR).entryList({"custom_terms.json*"}, QDir::AllEntries | QDir::Hidden),
              QStringList{"custom_terms.json"});
}

TEST_F(TermsCommand, AnEditKeepsTheTermsOfAKeyWrittenTwice) {
    write_file(CUSTOM_TERMS_FILE, "{\"harp\": [\"concert harp\"], \"harp\": [\"celtic harp\"]}");
    EXPECT_EQ(cli({"terms"}).out, "harp\tconcert harp\tceltic harp\n");
    const test::TextRun run = cli({"terms", "add", "harp", "pedal harp"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(read_file(CUSTOM_TERMS_FILE).toStdString(),
              format_json({{"harp", {"concert harp", "celtic harp", "pedal harp"}}}, LINE_BREAK));
}

TEST_F(TermsCommand, ControlCharactersAreShownEscapedSoTheTabsStaySeparators) {
    write_file(CUSTOM_TERMS_FILE, "{\"a\\tb\": [\"line\\none\", \"bell\\u0007\"]}");
    const test::TextRun run = cli({"terms"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "a\\tb\tline\\none\tbell\\x07\n");
}

TEST_F(TermsCommand, AMalformedFileIsNeverEditedUntilItIsMended) {
    const QByteArray broken = "{\"二胡\": \"huqin\"}";
    write_file(CUSTOM_TERMS_FILE, broken);
    for (const QStringList& words : QList<QStringList>{
             {"terms"}, {"terms", "add", "二胡", "erhu"}, {"terms", "remove", "二胡"}}) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const test::TextRun run = cli(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.err, "自定义词条文件有误，请先修正：" +
                               QDir::toNativeSeparators(CUSTOM_TERMS_FILE) +
                               "（键“二胡”的值不是词条数组）\n");
        EXPECT_EQ(read_file(CUSTOM_TERMS_FILE), broken);
    }
    write_file(CUSTOM_TERMS_FILE, "{\"二胡\": [\"huqin\"]}");
    EXPECT_EQ(cli({"terms", "add", "二胡", "erhu"}).status, 0);
}

TEST_F(TermsCommand, WrongUseIsAUsageError) {
    const QList<QStringList> cases{{"terms", "add", "二胡"},
                                   {"terms", "add"},
                                   {"terms", "remove"},
                                   {"terms", "list", "x"},
                                   {"terms", "x"},
                                   {"terms", "add", " ", "x"},
                                   {"terms", "add", "二胡", "\u3000"}};
    for (const QStringList& words : cases) {
        const test::TextRun run = cli(words);
        EXPECT_EQ(run.status, 2) << words.join('|').toStdString();
        EXPECT_TRUE(run.err.contains("用法：tembrio-cli terms")) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(CUSTOM_TERMS_FILE));
}

TEST_F(TermsCommand, SearchAnalyzeAndCutSeeTheUsersTerms) {
    write_index();
    const test::TextRun before = cli({"search", "唐朝乐队的吉他"});
    ASSERT_EQ(before.status, 0) << before.err.toStdString();
    EXPECT_FALSE(before.out.contains("精准结果（1）\n  Tang Band")) << before.out.toStdString();

    ASSERT_EQ(cli({"terms", "add", "唐朝乐队", "tang dynasty"}).status, 0);
    ASSERT_EQ(cli({"terms", "add", "二胡", "huqin"}).status, 0);
    const test::TextRun tang = cli({"search", "唐朝乐队的吉他"});
    EXPECT_TRUE(tang.out.contains("精准结果（1）\n  Tang Band\n    Tang Dynasty Guitar ("))
        << tang.out.toStdString();
    const test::TextRun erhu = cli({"search", "二胡"});
    EXPECT_TRUE(erhu.out.contains("    Huqin Solo (")) << erhu.out.toStdString();

    const test::TextRun analysis = cli({"analyze", "唐朝乐队"});
    const auto json = nlohmann::json::parse(analysis.out.toStdString());
    EXPECT_EQ(json["exact_phrases"], nlohmann::json::array({"tang dynasty"}));
    EXPECT_EQ(cli({"cut", "唐朝乐队的吉他"}).out, "唐朝乐队\n的\n吉他\n");
}

TEST_F(TermsCommand, AMalformedFileIsNamedAndTheBuiltInTableServes) {
    write_index();
    const test::TextRun plain_search = cli({"search", "二胡"});
    const test::TextRun plain_analysis = cli({"analyze", "二胡"});
    write_file(CUSTOM_TERMS_FILE, "[\"二胡\", \"huqin\"]");
    const QString problem = "自定义词条文件有误，本次只用内置词典：" +
                            QDir::toNativeSeparators(CUSTOM_TERMS_FILE) +
                            "（应为一个对象：键 → 词条数组）";

    const test::TextRun search = cli({"search", "二胡"});
    EXPECT_EQ(search.status, 0);
    const QString first_line = plain_search.out.section('\n', 0, 0);
    EXPECT_EQ(search.out, first_line + problem + plain_search.out.mid(first_line.size()));

    const test::TextRun analysis = cli({"analyze", "二胡"});
    EXPECT_EQ(analysis.status, 0);
    EXPECT_EQ(analysis.out, plain_analysis.out);
    EXPECT_EQ(analysis.err, problem + "\n");
}

TEST_F(TermsCommand, NoFileAndAnEmptyObjectGiveTheSameOutput) {
    write_index();
    const QList<QStringList> commands{{"search", "二胡"},
                                      {"search", "--json", "唐朝乐队的吉他"},
                                      {"analyze", "温暖的弦乐"},
                                      {"cut", "唐朝乐队"}};
    std::vector<test::TextRun> without;
    for (const QStringList& words : commands) without.push_back(cli(words));
    write_file(CUSTOM_TERMS_FILE, "{}");
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const test::TextRun with = cli(commands[i]);
        EXPECT_EQ(with.status, without[std::size_t(i)].status);
        EXPECT_EQ(with.out, without[std::size_t(i)].out) << commands[i].join(' ').toStdString();
        EXPECT_EQ(with.err, without[std::size_t(i)].err);
    }
}

}  // namespace
}  // namespace tembrio
