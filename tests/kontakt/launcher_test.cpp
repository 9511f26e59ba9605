// Loading an instrument: the outcomes of a load in their order, and a real detached start of a
// fake Kontakt that records the arguments it receives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <ostream>

#include "kontakt/kontakt_launcher.h"
#include "kontakt/kontakt_locator.h"
#include "messages/messages.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::ScopedCurrentDir;
using test::ScopedEnv;

// An instrument path with spaces, Chinese characters and both separators (a backslash is an
// ordinary file-name character here, as in paths the scan builds from mixed input).
QString awkward_instrument(const QTemporaryDir& root) {
    return root.path() + QStringLiteral("/音色 库/Strings\\Legato Mix/暖 弦 Pad.nki");
}

struct Calls {
    int finds = 0;
    QStringList started;  // program, argument, program, argument, ...
};

struct OutcomeCase {
    const char* name;
    bool instrument_exists;
    bool instrument_is_folder;
    QString executable;                  // what the finder returns
    std::optional<QString> start_error;  // nullopt: the start succeeds
    LoadOutcome outcome;
    QString status;
    QString box_text;  // empty: no box
    int finds;
    bool started;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class LoadOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LoadOutcomes, ReportsInOrder) {
    const OutcomeCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = awkward_instrument(root);
    if (c.instrument_exists) test::write_file(path, "nki");
    if (c.instrument_is_folder) {
        ASSERT_TRUE(QDir().mkpath(path));
    }

    Calls calls;
    const LoadReport report = load_into_kontakt(
        path, QStringLiteral("暖 弦 Pad"),
        [&] {
            ++calls.finds;
            return c.executable;
        },
        [&](const QString& program, const QString& argument) {
            calls.started << program << argument;
            return c.start_error ? StartResult{false, *c.start_error} : StartResult{true, {}};
        });

    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(load_texts(report).status_text, c.status);
    EXPECT_EQ(load_texts(report).box_text, c.box_text);
    EXPECT_EQ(load_texts(report).box_title,
              c.box_text.isEmpty() ? QString() : QStringLiteral("加载失败"));
    EXPECT_EQ(calls.finds, c.finds);
    if (c.started) {
        EXPECT_EQ(calls.started, (QStringList{c.executable, test::kontakt_argument_for(path)}));
    } else {
        EXPECT_TRUE(calls.started.isEmpty());
    }
}

const QString KONTAKT = QStringLiteral("/opt/NI/Kontakt 8.exe");
const QString NO_KONTAKT_BOX = QStringLiteral(
    "未检测到 Kontakt 可执行文件。\n\n请先点击“设置 Kontakt 路径”，手动选择 Kontakt 的程序文件；\n"
    "也可以设置环境变量 TEMBRIO_KONTAKT_EXE。");

const OutcomeCase OUTCOME_CASES[] = {
    {"InstrumentMissing", false, false, KONTAKT, std::nullopt, LoadOutcome::instrument_missing,
     QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描"),
     QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描。"), 0, false},
    {"InstrumentIsAFolder", false, true, KONTAKT, std::nullopt, LoadOutcome::instrument_missing,
     QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描"),
     QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描。"), 0, false},
    {"NoExecutable", true, false, QString(), std::nullopt, LoadOutcome::no_executable,
     QStringLiteral("未检测到 Kontakt"), NO_KONTAKT_BOX, 1, false},
    {"StartFailsWithDescription", true, false, KONTAKT, QStringLiteral("execv: Permission denied"),
     LoadOutcome::start_failed, QStringLiteral("发送到 Kontakt 失败"),
     QStringLiteral("execv: Permission denied"), 1, true},
    {"StartFailsWithoutDescription", true, false, KONTAKT, QString(), LoadOutcome::start_failed,
     QStringLiteral("发送到 Kontakt 失败"), QStringLiteral("调用 Kontakt 失败。"), 1, true},
    {"StartFailsWithBlankDescription", true, false, KONTAKT, QStringLiteral(" \n"),
     LoadOutcome::start_failed, QStringLiteral("发送到 Kontakt 失败"),
     QStringLiteral("调用 Kontakt 失败。"), 1, true},
    {"Sent", true, false, KONTAKT, std::nullopt, LoadOutcome::sent,
     QStringLiteral("已发送到 Kontakt：暖 弦 Pad"), QString(), 1, true},
};

INSTANTIATE_TEST_SUITE_P(Load, LoadOutcomes, ::testing::ValuesIn(OUTCOME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The argument in each path style, whatever the host: Windows gets native separators, POSIX
// the text as stored (a backslash is an ordinary character there).
TEST(LoadArgument, IsTheNativePathOfTheStyle) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = awkward_instrument(root);
    test::write_file(path, "nki");
    for (const PathStyle style : {PathStyle::windows, PathStyle::posix}) {
        QStringList started;
        const LoadReport report = load_into_kontakt(
            path, QStringLiteral("暖 弦 Pad"), [] { return QStringLiteral("/opt/Kontakt 8.exe"); },
            [&](const QString& program, const QString& argument) {
                started << program << argument;
                return StartResult{true, {}};
            },
            style);
        EXPECT_EQ(report.outcome, LoadOutcome::sent);
        ASSERT_EQ(started.size(), 2);
        if (style == PathStyle::windows) {
            EXPECT_FALSE(started[1].contains(u'/')) << started[1].toStdString();
            EXPECT_EQ(QString(started[1]).replace(u'\\', u'/'), QString(path).replace(u'\\', u'/'));
        } else {
            EXPECT_EQ(started[1], path);
        }
    }
}

// Real processes below: the fake Kontakt writes its argument count and arguments to a file.
class KontaktStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ensure_app_dir();
        QFile::remove(KONTAKT_CONFIG_FILE);
    }
    void TearDown() override { QFile::remove(KONTAKT_CONFIG_FILE); }

    QString at(const QString& relative) const { return QDir(root_.path()).filePath(relative); }

    QTemporaryDir root_;
};

TEST_F(KontaktStart, PathArrivesAsOneArgumentUnchanged) {
    // The fake sits where a default install would, below a base folder holding a space.
    const QString base = at(QStringLiteral("Program Files"));
    // Joined with the host's separator, as the locator does.
    const QString exe = base + QDir::toNativeSeparators(
                                   QStringLiteral("/Native Instruments/Kontakt 8/Kontakt 8.exe"));
    const QString out = at(QStringLiteral("received.txt"));
    ASSERT_TRUE(test::write_argument_recorder(exe, out));
    const QString instrument = awkward_instrument(root_);
    test::write_file(instrument, "nki");

    ScopedEnv env_guard(KONTAKT_EXE_VARIABLE, std::nullopt);
    ScopedEnv pf_guard("ProgramFiles", base);
    ScopedEnv pf86_guard("ProgramFiles(x86)", std::nullopt);

    const LoadReport report = load_into_kontakt(instrument, QStringLiteral("暖 弦 Pad"));
    EXPECT_EQ(report.outcome, LoadOutcome::sent);
    EXPECT_EQ(report.executable, exe);
    EXPECT_EQ(load_texts(report).status_text, QStringLiteral("已发送到 Kontakt：暖 弦 Pad"));
    ASSERT_TRUE(test::wait_for_file(out));
    EXPECT_EQ(test::read_lines(out),
              (QStringList{QStringLiteral("1"), test::kontakt_argument_for(instrument)}));
    // Kontakt runs in the instrument's folder, not in the test's own working folder.
    const QStringList cwd = test::read_lines(out + QStringLiteral(".cwd"));
    ASSERT_EQ(cwd.size(), 1);
    const QString instrument_folder = QFileInfo(instrument).absolutePath();
    EXPECT_EQ(QFileInfo(cwd.front()).canonicalFilePath(),
              QFileInfo(instrument_folder).canonicalFilePath())
        << cwd.front().toStdString();
    EXPECT_NE(QFileInfo(cwd.front()).canonicalFilePath(),
              QFileInfo(QDir::currentPath()).canonicalFilePath());
}

TEST_F(KontaktStart, EachLoadStartsItsOwnProcess) {
    const QString exe = at(test::program_file_name(QStringLiteral("kontakt")));
    const QString first = at(QStringLiteral("first.txt"));
    ASSERT_TRUE(test::write_argument_recorder(exe, first));
    ASSERT_TRUE(start_detached(exe, QStringLiteral("-a \"quoted\" $HOME `x`")).started);
    ASSERT_TRUE(test::wait_for_file(first));
    EXPECT_EQ(test::read_lines(first),
              (QStringList{QStringLiteral("1"), QStringLiteral("-a \"quoted\" $HOME `x`")}));

    // Rewrite the fake to record elsewhere: a second start runs it again.
    const QString second = at(QStringLiteral("second.txt"));
    ASSERT_TRUE(test::write_argument_recorder(exe, second));
    ASSERT_TRUE(start_detached(exe, QString()).started);
    ASSERT_TRUE(test::wait_for_file(second));
    EXPECT_EQ(test::read_lines(second), (QStringList{QStringLiteral("1"), QString()}));
}

// A relative executable is the file in the working folder that was checked, not a program of
// the same name found on PATH.
TEST_F(KontaktStart, RelativeExecutableRunsTheCheckedFile) {
    const QString here = at(QStringLiteral("here"));
    const QString elsewhere = at(QStringLiteral("on path"));
    const QString fake = test::program_file_name(QStringLiteral("kontakt-fake"));
    ASSERT_TRUE(test::write_argument_recorder(here + u'/' + fake, at(QStringLiteral("here.txt"))));
    ASSERT_TRUE(
        test::write_argument_recorder(elsewhere + u'/' + fake, at(QStringLiteral("path.txt"))));
    const QString instrument = at(QStringLiteral("a.nki"));
    test::write_file(instrument, "nki");

    ScopedCurrentDir cwd(here);
    ScopedEnv path_guard("PATH", QDir::toNativeSeparators(elsewhere) + QDir::listSeparator() +
                                     qEnvironmentVariable("PATH"));
    ScopedEnv env_guard(KONTAKT_EXE_VARIABLE, fake);

    const LoadReport report = load_into_kontakt(instrument, QStringLiteral("a"));
    EXPECT_EQ(report.outcome, LoadOutcome::sent);
    ASSERT_TRUE(test::wait_for_file(at(QStringLiteral("here.txt"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("path.txt"))));
}

// Files that exist but cannot be run. Root may run a file with any execute bit, but no one
// runs a file with none; a file with the bits but no program format fails as well.
TEST_F(KontaktStart, FileThatCannotBeRunFailsWithTheSystemsDescription) {
    const QString instrument = at(QStringLiteral("音色 A.nki"));
    test::write_file(instrument, "nki");

    const QString no_exec_bit = at(QStringLiteral("Kontakt 8.exe"));
    test::write_file(no_exec_bit, "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(no_exec_bit, QFile::ReadOwner | QFile::WriteOwner));

    const QString not_a_program = at(QStringLiteral("Kontakt.exe"));
    test::write_file(not_a_program, QByteArray("MZ\x90\x00\x03", 5));
    ASSERT_TRUE(QFile::setPermissions(not_a_program,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

#ifdef _WIN32
    // Windows has no execute bit: whether a file runs is its format alone.
    const QStringList unrunnable{not_a_program};
#else
    const QStringList unrunnable{no_exec_bit, not_a_program};
#endif
    for (const QString& exe : unrunnable) {
        SCOPED_TRACE(exe.toStdString());
        ScopedEnv env_guard(KONTAKT_EXE_VARIABLE, exe);
        const LoadReport report = load_into_kontakt(instrument, QStringLiteral("音色 A"));
        EXPECT_EQ(report.outcome, LoadOutcome::start_failed);
        EXPECT_EQ(load_texts(report).status_text, QStringLiteral("发送到 Kontakt 失败"));
        EXPECT_EQ(load_texts(report).box_title, QStringLiteral("加载失败"));
        EXPECT_FALSE(load_texts(report).box_text.trimmed().isEmpty());
        EXPECT_NE(load_texts(report).box_text, QStringLiteral("调用 Kontakt 失败。"));

        const StartResult direct = start_detached(exe, instrument);
        EXPECT_FALSE(direct.started);
        EXPECT_EQ(direct.error, load_texts(report).box_text);
    }
}

}  // namespace
}  // namespace tembrio
