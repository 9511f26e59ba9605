// `tembrio-cli kontakt` and `tembrio-cli load`: the window's messages on the two streams and the
// exit statuses, run in-process.
#include "tests/kontakt/kontakt_test_support.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrio {
namespace {

using CliRun = test::TextRun;

class KontaktCli : public ::testing::Test {
protected:
    void SetUp() override {
        // No saved executable: the test removes the setting from the data folder, never the
        // user's own.
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        QFile::remove(KONTAKT_CONFIG_FILE);
        ASSERT_TRUE(root_.isValid());
    }

    QString at(const QString& relative) const { return QDir(root_.path()).filePath(relative); }

    // Runs tembrio-cli with no saved executable and only the Kontakt variables given.
    CliRun run(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        test::ScopedEnvironment env;
        env.set("TEMBRIO_KONTAKT_EXE", std::nullopt);
        env.set("ProgramFiles", std::nullopt);
        env.set("ProgramFiles(x86)", std::nullopt);
        for (const QString& key : extra.keys()) env.set(key.toUtf8().constData(), extra.value(key));
        return test::as_text(test::run_cli_in_process(arguments));
    }

    static QProcessEnvironment with(const QString& key, const QString& value) {
        QProcessEnvironment env;
        env.insert(key, value);
        return env;
    }

    QTemporaryDir root_;
};

const QString NO_KONTAKT_BOX = QStringLiteral(
    "未检测到 Kontakt 可执行文件。\n\n请先点击“设置 Kontakt 路径”，手动选择 Kontakt 的程序文件；\n"
    "也可以设置环境变量 TEMBRIO_KONTAKT_EXE。\n");

TEST_F(KontaktCli, KontaktPrintsWhatALoadWouldStart) {
    const CliRun none = run({QStringLiteral("kontakt")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, QStringLiteral("未检测到 Kontakt\n"));
    EXPECT_EQ(none.err, NO_KONTAKT_BOX);

    const QString base = at(QStringLiteral("Program Files (x86)"));
    // Joined with the host's separator, as the locator does.
    const QString exe = base + QDir::toNativeSeparators(
                                   QStringLiteral("/Native Instruments/Kontakt 8/Kontakt 8.exe"));
    test::write_file(exe, "exe");
    const CliRun found =
        run({QStringLiteral("kontakt")}, with(QStringLiteral("ProgramFiles(x86)"), base));
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, QDir::toNativeSeparators(exe) + QStringLiteral("\n"));
    EXPECT_EQ(found.err, QString());
}

TEST_F(KontaktCli, LoadReportsEveryOutcome) {
    const QString instrument = at(QStringLiteral("音色 库/Mixed\\Sep/Warm Pad.nki"));
    test::write_file(instrument, "nki");
    const QString out = at(QStringLiteral("received.txt"));
    const QString fake = at(test::program_file_name(QStringLiteral("fake kontakt")));
    ASSERT_TRUE(test::write_argument_recorder(fake, out));
    const QString unrunnable = at(QStringLiteral("Kontakt 8.exe"));
    test::write_file(unrunnable, "not a program");

    const CliRun missing = run({QStringLiteral("load"), at(QStringLiteral("gone.nki"))},
                               with(QStringLiteral("TEMBRIO_KONTAKT_EXE"), fake));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描\n"));
    // Said once: the window's box would only repeat the status line.
    EXPECT_EQ(missing.err, QString());

    const CliRun no_exe = run({QStringLiteral("load"), instrument});
    EXPECT_EQ(no_exe.status, 1);
    EXPECT_EQ(no_exe.out, QStringLiteral("未检测到 Kontakt\n"));
    EXPECT_EQ(no_exe.err, NO_KONTAKT_BOX);

    const CliRun failed = run({QStringLiteral("load"), instrument},
                              with(QStringLiteral("TEMBRIO_KONTAKT_EXE"), unrunnable));
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, QStringLiteral("发送到 Kontakt 失败\n"));
    EXPECT_FALSE(failed.err.trimmed().isEmpty());

    EXPECT_FALSE(QFileInfo::exists(out));
    // Only a load that reached Kontakt counts as recently loaded.
    QFile::remove(FAVORITES_FILE);
    EXPECT_TRUE(read_personal_lists(FAVORITES_FILE).recent.isEmpty());
    const CliRun sent = run({QStringLiteral("load"), QStringLiteral("--"), instrument},
                            with(QStringLiteral("TEMBRIO_KONTAKT_EXE"), fake));
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.out, QStringLiteral("已发送到 Kontakt：Warm Pad\n"));
    EXPECT_EQ(sent.err, QString());
    ASSERT_TRUE(test::wait_for_file(out));
    EXPECT_EQ(test::read_lines(out),
              (QStringList{QStringLiteral("1"), test::kontakt_argument_for(instrument)}));
    EXPECT_EQ(read_personal_lists(FAVORITES_FILE).recent, QStringList{QDir::cleanPath(instrument)});
}

// A file named only ".nki" shows that name, as the scan names it (search --json gives ".nki"):
// the status never ends in an empty name.
TEST_F(KontaktCli, LoadNamesAFileOfOnlyTheSuffixAsTheScanDoes) {
    const QString instrument = at(QStringLiteral("Piano Lib/.nki"));
    test::write_file(instrument, "nki");
    const QString out = at(QStringLiteral("received.txt"));
    const QString fake = at(test::program_file_name(QStringLiteral("fake kontakt")));
    ASSERT_TRUE(test::write_argument_recorder(fake, out));
    const CliRun sent = run({QStringLiteral("load"), instrument},
                            with(QStringLiteral("TEMBRIO_KONTAKT_EXE"), fake));
    EXPECT_EQ(sent.status, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, QStringLiteral("已发送到 Kontakt：.nki\n"));
    ASSERT_TRUE(test::wait_for_file(out));
}

#ifndef _WIN32  // control characters cannot stand in a Windows file name
// The instrument's name comes from its file name: what a terminal would act on is escaped.
TEST_F(KontaktCli, LoadEscapesControlCharactersOfTheName) {
    const QString instrument = at(QStringLiteral("Warm\x1b[2J\nPad\x07.nki"));
    test::write_file(instrument, "nki");
    const QString out = at(QStringLiteral("received.txt"));
    const QString fake = at(test::program_file_name(QStringLiteral("fake kontakt")));
    ASSERT_TRUE(test::write_argument_recorder(fake, out));
    const CliRun sent = run({QStringLiteral("load"), instrument},
                            with(QStringLiteral("TEMBRIO_KONTAKT_EXE"), fake));
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.out, QStringLiteral("已发送到 Kontakt：Warm\\x1b[2J\\nPad\\x07\n"));
    ASSERT_TRUE(test::wait_for_file(out));
}
#endif

// What the user typed is echoed escaped in every complaint about it, and the segmenter's items
// are printed escaped, one a line.
TEST_F(KontaktCli, EchoedArgumentsAndCutItemsAreEscaped) {
    const CliRun command = run({QStringLiteral("lo\x1b[2Jad")});
    EXPECT_EQ(command.status, 2);
    EXPECT_TRUE(command.err.startsWith(QStringLiteral("未知命令：lo\\x1b[2Jad（")))
        << command.err.toStdString();
    EXPECT_FALSE(command.err.contains(QChar(0x1b)));

    const CliRun option =
        run({QStringLiteral("cut"), QStringLiteral("--x\ny"), QStringLiteral("a")});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err, QStringLiteral("未知选项：--x\\ny\n"));

    const CliRun cut = run({QStringLiteral("cut"), QStringLiteral("\x1b[31m")});
    EXPECT_EQ(cut.status, 0) << cut.err.toStdString();
    EXPECT_FALSE(cut.out.contains(QChar(0x1b))) << cut.out.toStdString();
    EXPECT_TRUE(cut.out.contains(QStringLiteral("\\x1b"))) << cut.out.toStdString();
}

}  // namespace
}  // namespace tembrio
