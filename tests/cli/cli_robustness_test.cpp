// tembrio-cli against what the user's machine may hold: a damaged index, a lock held by another
// process, an unreadable list file, names that are not text or hold control characters, and
// arguments the application object would change.
#include <gtest/gtest.h>

#include "common/path_style.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "index/index_database.h"
#include "index/library_scan.h"
#include "messages/messages.h"
#include "tests/support/lock_holder.h"
#include "tests/support/printers.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

class CliRobustness : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(appdata_.isValid());
        ASSERT_TRUE(tree_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("APPDATA", appdata_.path());
    }

    test::TextRun cli(const QStringList& words) {
        return test::as_text(test::run_program(test::cli_program(), words, env_));
    }
    // Runs the CLI through the shell, so that arguments can hold any bytes (printf escapes).
    test::ProcessRun cli_through_shell(const QString& arguments) {
        return test::run_program("/bin/sh", {"-c", "exec \"$0\" " + arguments, test::cli_program()},
                                 env_);
    }

    QString data(const QString& name) const { return appdata_.filePath("Tembrio/" + name); }
    QString tree(const QString& relative) const { return tree_.filePath(relative); }

    QTemporaryDir appdata_;
    QTemporaryDir tree_;
    QProcessEnvironment env_;
};

TEST_F(CliRobustness, TheListCommandsWorkWhileAnotherProcessLocksTheIndex) {
    ASSERT_EQ(cli({"paths"}).status, 0);  // makes the data folder and the index
    ASSERT_TRUE(QDir().mkpath(tree("Lib")));
    test::LockHolder lock(data("sounds.db"));
    ASSERT_TRUE(lock.locked()) << lock.error().toStdString();

    test::TextRun run = cli({"add-path", tree("Lib")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Paths are shown in the system's own form.
    EXPECT_EQ(run.out, path_added_message(QDir::toNativeSeparators(tree("Lib"))) + "\n");
    run = cli({"paths"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QDir::toNativeSeparators(tree("Lib")) + "\n");
    run = cli({"remove-path", tree("Lib")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();

    // A search needs the index and reports the lock as a read failure.
    run = cli({"search", "taiko"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("locked")) << run.err.toStdString();
    EXPECT_TRUE(lock.release());
}

TEST_F(CliRobustness, ADamagedIndexLeavesTheListUsableAndAScanRebuildsIt) {
    test::write_file(data("sounds.db"), QByteArray(8192, char(0x5A)));
    test::write_file(tree("Drums/Taiko.nki"), QByteArray());

    test::TextRun run = cli({"add-path", tree("Drums")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(cli({"paths"}).out, QDir::toNativeSeparators(tree("Drums")) + "\n");
    run = cli({"search", "taiko"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(run.err.endsWith(MSG_INDEX_DAMAGED + "\n")) << run.err.toStdString();

    run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList moved =
        QDir(data("")).entryList({"sounds.db.damaged-*"}, QDir::Files);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(run.out, scan_done_message(1) + "。损坏的索引已移至：" +
                           QDir::toNativeSeparators(data(moved.front())) + "\n");
    EXPECT_EQ(test::read_file(data(moved.front())), QByteArray(8192, char(0x5A)));
    EXPECT_EQ(cli({"search", "taiko"}).status, 0);
}

TEST_F(CliRobustness, AnUnreadableListFileIsKeptAndTheMessageSaysWhere) {
    const QByteArray bom_list("\xEF\xBB\xBF[\"/old/folder\"]");
    test::write_file(data("scan_paths.json"), bom_list);
    ASSERT_TRUE(QDir().mkpath(tree("Lib")));
    EXPECT_EQ(cli({"paths"}).out, QString());  // reads as the empty list, silently

    const test::TextRun run = cli({"add-path", tree("Lib")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList kept = QDir(data("")).entryList({"scan_paths.json.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(test::read_file(data(kept.front())), bom_list);
    EXPECT_EQ(run.out, path_added_message(QDir::toNativeSeparators(tree("Lib"))) +
                           "。无法读取的原文件已保留为：" +
                           QDir::toNativeSeparators(data(kept.front())) + "\n");
}

#ifndef _WIN32
TEST_F(CliRobustness, AScanCountsTheFilesWhoseNamesAreNotText) {
    test::write_file(tree("Lib/ok.nki"), QByteArray());
    for (const char* name : {"/a\xff.nki", "/a\xfe.nki"}) {
        std::FILE* f = std::fopen(QByteArray(QFile::encodeName(tree("Lib")) + name).constData(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    const test::TextRun run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              scan_done_message(1) + "。另有 2 个 .nki 文件的路径无法保存，未写入索引\n");
    for (const char* name : {"/a\xff.nki", "/a\xfe.nki"}) {  // QTemporaryDir cannot name them
        std::remove(QByteArray(QFile::encodeName(tree("Lib")) + name).constData());
    }
}
#endif

// Names with control characters, as a list file and an index can hold them: plain output shows
// them escaped, JSON output as they are.
TEST_F(CliRobustness, PlainOutputEscapesControlCharactersAndJsonKeepsThem) {
    struct Case {
        QString raw;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("a\x1b[31mred"), QStringLiteral("a\\x1b[31mred")},
        {QStringLiteral("two\nlines"), QStringLiteral("two\\nlines")},
        {QStringLiteral("back\rto start"), QStringLiteral("back\\rto start")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\\there")},
        {QStringLiteral("bell\x07"), QStringLiteral("bell\\x07")},
        {QStringLiteral("del\x7f"), QStringLiteral("del\\x7f")},
        {QStringLiteral("c1\u009b2J"), QStringLiteral("c1\\u009b2J")},
        {QStringLiteral("D:\\Lib\\普通"), QStringLiteral("D:\\Lib\\普通")},  // as it is
    };
    nlohmann::json list = nlohmann::json::array();
    QString expected;
    for (const Case& c : cases) {
        list.push_back(c.raw.toStdString());
        expected += c.shown + "\n";
    }
    test::write_file(data("scan_paths.json"), QByteArray::fromStdString(list.dump()));
    EXPECT_EQ(cli({"paths"}).out, expected);

    // The result tree: library and name of a hit.
    ASSERT_EQ(cli({"paths"}).status, 0);
    replace_sounds(data("sounds.db"),
                   {{QStringLiteral("Taiko\x1b]0;x\x07"), QStringLiteral("/l/Taiko.nki"),
                     QStringLiteral("Drums\nfake line")}});
    const test::TextRun plain = cli({"search", "taiko"});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains("  Drums\\nfake line\n")) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains("    Taiko\\x1b]0;x\\x07 (")) << plain.out.toStdString();
    EXPECT_FALSE(plain.out.contains(QChar(0x1b)));
    const test::TextRun json = cli({"search", "--json", "taiko"});
    const nlohmann::json hits = nlohmann::json::parse(json.out.toStdString());
    EXPECT_EQ(hits["precise"][0]["name"], "Taiko\x1b]0;x\x07");
    EXPECT_EQ(hits["precise"][0]["library"], "Drums\nfake line");
}

// Copies of the command line adding folders at the same moment: every folder is kept and
// every copy says so.
TEST_F(CliRobustness, ParallelAddsKeepEveryFolder) {
    constexpr int COPIES = 10;
    ASSERT_EQ(cli({"paths"}).status, 0);  // the data folder exists before the race
    std::vector<std::unique_ptr<QProcess>> copies;
    QStringList expected;
    for (int i = 0; i < COPIES; ++i) {
        const QString folder = tree(QStringLiteral("Library %1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        expected.append(native_path(QDir::cleanPath(folder)));  // as the CLI shows paths
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(env_);
        copy->start(test::cli_program(), {"add-path", folder});
        copies.push_back(std::move(copy));
    }
    for (int i = 0; i < COPIES; ++i) {
        ASSERT_TRUE(copies[i]->waitForFinished(60000));
        EXPECT_EQ(copies[i]->exitCode(), 0) << copies[i]->readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(copies[i]->readAllStandardOutput()),
                  path_added_message(expected[i]) + "\n");
    }
    QStringList listed = cli({"paths"}).out.split('\n', Qt::SkipEmptyParts);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
}

// Operands are taken as the system passed them: a leading byte-order mark stays, and operands
// that Qt's application object would take for itself reach the command, with "--" or without.
TEST_F(CliRobustness, OperandsArriveAsTheSystemPassedThem) {
    const QString bom_text = QStringLiteral("\uFEFF琴");
    const test::ProcessRun cut = test::run_program(test::cli_program(), {"cut", "--json", bom_text}, env_);
    ASSERT_EQ(cut.status, 0) << cut.err.toStdString();
    // Compared as bytes: decoding to QString would drop the mark again.
    std::string joined;
    for (const auto& item : nlohmann::json::parse(cut.out.toStdString())) {
        joined += item.get<std::string>();
    }
    EXPECT_EQ(joined, bom_text.toUtf8().toStdString());

    test::TextRun run;
    for (const QStringList& words :
         {QStringList{"analyze", "-qmljsdebugger=port:1234"},
          QStringList{"analyze", "--", "-qmljsdebugger=port:1234"}}) {
        run = cli(words);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("-qmljsdebugger=port:1234")) << run.out.toStdString();
    }
}

#ifndef _WIN32
// Bytes that are not UTF-8 would reach the command as U+FFFD, naming another folder or file:
// such an argument is a usage error.
TEST_F(CliRobustness, AnArgumentThatIsNotUtf8IsRefused) {
    ASSERT_TRUE(QDir().mkpath(tree("Lib")));
    const test::ProcessRun run = cli_through_shell("add-path \"$(printf '" +
                                                   tree("Lib") + "/\\377')\"");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(
        QString::fromUtf8("第 2 个参数不是有效的 UTF-8 文本：")))
        << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data("scan_paths.json")));
}
#endif

}  // namespace
}  // namespace tembrio
