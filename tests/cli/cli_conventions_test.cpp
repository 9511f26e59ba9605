// What every tembrio-cli command shares: its help, the refusal of unknown options and the exit
// status of a usage error; in-process through the command table, and a few runs of the program
// itself for what only a process shows (exit status, the two streams).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

// Runs tembrio-cli with chosen words and checks the exit status and what lands on standard output
// and standard error. The CliConventions tests go through run_cli_in_process, the CliProgram tests
// start the program at cli_program() through run_program. The two halves are tied together by
// comparing the help of both byte for byte. This list drives the loops that look for each command
// in the overall help, ask for its own help and give it an unknown option, so a new command is
// covered by them only once it is added here.
const QStringList COMMANDS{"paths", "add-path",   "remove-path", "scan", "search", "analyze",
                           "cut",   "dictionary", "info",        "kontakt", "load", "terms",
                           "suggest", "favorites", "recent"};

TEST(CliConventions, OverallHelpListsEveryCommand) {
    const test::ProcessRun run = test::run_cli_in_process({"--help"});
    EXPECT_EQ(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    for (const QString& command : COMMANDS) {
        // The line feed and two spaces pin the match to the start of an indented line, so a
        // command mentioned only within a sentence does not count. The end is open: a longer name
        // beginning with the same letters would match too.
        EXPECT_TRUE(out.contains("\n  " + command)) << command.toStdString();
    }
}

// The help speaks Chinese like every answer, with the command and option names as typed, and
// documents the exit statuses, the lock's own included.
TEST(CliConventions, TheHelpIsChineseAndNamesTheExitStatuses) {
    const QString out = QString::fromUtf8(test::run_cli_in_process({"--help"}).out);
    EXPECT_TRUE(out.startsWith(QStringLiteral("用法：tembrio-cli COMMAND"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("退出状态："))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("3 索引正被另一个程序使用"))) << out.toStdString();
    // The search is case-sensitive, hence both "Prints" and "prints". The trailing space in some
    // entries keeps them from matching inside a longer word.
    for (const char* english : {"usage:", "Searches", "Prints", "prints", "lists ", "adds ",
                                "removes ", "exactly equal"}) {
        EXPECT_FALSE(out.contains(QLatin1String(english))) << english;
    }
    EXPECT_TRUE(out.contains(QStringLiteral("--json"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("remove-path"))) << out.toStdString();
}

TEST(CliConventions, EachCommandHasHelpAndRefusesAnUnknownOption) {
    for (const QString& command : COMMANDS) {
        SCOPED_TRACE(command.toStdString());
        const test::ProcessRun help = test::run_cli_in_process({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(QString::fromUtf8(help.out).startsWith("用法：tembrio-cli " + command));

        // Status 2 must come with an empty standard output, so a script reading the results never
        // takes an error for one. The wording is checked for one command in
        // ErrorTextsAreChineseAndNameWhatWasWrong.
        const test::ProcessRun bad = test::run_cli_in_process({command, "--no-such-option", "x"});
        EXPECT_EQ(bad.status, 2);
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
        EXPECT_FALSE(bad.err.isEmpty());
    }
}

TEST(CliConventions, UsageErrorsExitWithTwo) {
    // In order: no words at all, an unknown command, an operand too many, a missing operand, and
    // again two with too many.
    const QList<QStringList> cases{{},           {"no-such-command"},       {"paths", "extra"},
                                   {"add-path"}, {"remove-path", "a", "b"}, {"scan", "extra"}};
    for (const QStringList& words : cases) {
        const test::ProcessRun run = test::run_cli_in_process(words);
        EXPECT_EQ(run.status, 2) << words.join(' ').toStdString();
        // Fails only when both streams are empty; which stream carries the reason is left to the
        // CliProgram tests.
        EXPECT_FALSE(run.err.isEmpty() && run.out.isEmpty()) << words.join(' ').toStdString();
    }
}

TEST(CliConventions, AUsageErrorNamesTheCommandsOwnUsage) {
    // The usage line of the error is the one the command's help shows.
    for (const QStringList& words : QList<QStringList>{{"cut"}, {"paths", "x"}, {"load"}}) {
        const test::ProcessRun help = test::run_cli_in_process({words.front(), "--help"});
        const QString usage = QString::fromUtf8(help.out).section('\n', 0, 0);
        // Drops the prefix so that only the command's part is compared: for cut, "cut [--json]
        // TEXT" remains.
        const QString command_usage = usage.mid(QStringLiteral("用法：tembrio-cli ").size());
        // Every string contains the empty one, so without this stop a help lacking its usage line
        // would let the check below pass.
        ASSERT_FALSE(command_usage.isEmpty());
        const test::ProcessRun run = test::run_cli_in_process(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(command_usage))
            << run.err.toStdString() << " / " << command_usage.toStdString();
    }
}

TEST(CliConventions, ErrorTextsAreChineseAndNameWhatWasWrong) {
    struct Case {
        QStringList words;
        QString expected;
    };
    // The first case has a valid operand beside --xml, which leaves the option as the only thing
    // to refuse. The texts are compared whole, final line feed included.
    const std::vector<Case> cases{
        {{"cut", "--xml", "鼓"}, "未知选项：--xml\n"},
        {{"no-such-command"}, "未知命令：no-such-command（tembrio-cli --help 列出全部命令）\n"},
        {{"cut"}, "参数不对。用法：tembrio-cli cut [--json] TEXT\n"},
    };
    for (const Case& c : cases) {
        const test::ProcessRun run = test::run_cli_in_process(c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(QString::fromUtf8(run.err), c.expected);
    }
}

// --- The program itself ------------------------------------------------------------------------

TEST(CliProgram, HelpGoesToStandardOutputWithStatusZero) {
    const test::ProcessRun run = test::run_program(test::cli_program(), {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("用法：tembrio-cli COMMAND").toUtf8())) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // Ties the in-process runs to the real program: the same words must give the same bytes.
    EXPECT_EQ(run.out, test::run_cli_in_process({"--help"}).out);
}

TEST(CliProgram, ReasonsGoToStandardErrorAndResultsToStandardOutput) {
    const test::ProcessRun bad = test::run_program(test::cli_program(), {"no-such-command"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
    EXPECT_TRUE(bad.err.contains("no-such-command")) << bad.err.toStdString();

    // The "--" ends the options; the text after it is cut into three words, each printed on a line
    // of its own.
    const test::ProcessRun cut =
        test::run_program(test::cli_program(), {"cut", "--", "温暖的弦乐"});
    EXPECT_EQ(cut.status, 0) << cut.err.toStdString();
    EXPECT_EQ(cut.out, QByteArray("温暖\n的\n弦乐\n"));
    EXPECT_TRUE(cut.err.isEmpty()) << cut.err.toStdString();
}

// Redirected output is the same bytes on every platform: UTF-8, each line ended by "\n" alone,
// on both streams.
TEST(CliProgram, RedirectedStreamsAreUtf8WithPlainLineFeeds) {
    const test::ProcessRun help = test::run_program(test::cli_program(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("\n  cut")) << help.out.toStdString();
    // A stream in text mode on Windows would write each "\n" as CR LF and fail here.
    EXPECT_FALSE(help.out.contains('\r')) << help.out.toStdString();

    // A command name outside ASCII has to survive both ways, in as an argument and out in the
    // message.
    const test::ProcessRun unknown = test::run_program(test::cli_program(), {"弦乐"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              QStringLiteral("未知命令：弦乐（tembrio-cli --help 列出全部命令）\n").toUtf8());
}

TEST(CliProgram, NoCommandPrintsTheHelpToStandardErrorAndExitsWithTwo) {
    // A usage error: the help is its reason, on standard error like every other.
    const test::ProcessRun run = test::run_program(test::cli_program(), {});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("用法：tembrio-cli COMMAND").toUtf8())) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // The same bytes as --help gives; only the stream and the status differ.
    EXPECT_EQ(run.err, test::run_cli_in_process({"--help"}).out);
}

// The version in the top CMakeLists.txt, read from the source, not from the build.
QString project_version() {
    const QString cmake = QString::fromUtf8(test::read_file(test::source_dir() + "/CMakeLists.txt"));
    // Whitespace may include line breaks, so the call can span lines; "project(Tembrio VERSION
    // 1.2.3" gives "1.2.3".
    const QRegularExpression pattern(QStringLiteral(R"(project\(\s*Tembrio\s+VERSION\s+([0-9.]+))"));
    // Without a match the capture is an empty string, which the caller has to check for.
    return pattern.match(cmake).captured(1);
}

TEST(CliProgram, VersionIsTheProjectVersion) {
    const QString version = project_version();
    // Stops here if no version was found, since the comparison below would then expect a bare
    // "Tembrio " line.
    ASSERT_FALSE(version.isEmpty());
    const test::ProcessRun run = test::run_program(test::cli_program(), {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(QString::fromUtf8(run.out), "Tembrio " + version + "\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(CliConventions, VersionTakesNoOperandsAndIsListedInTheHelp) {
    const test::ProcessRun extra = test::run_cli_in_process({"--version", "x"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_TRUE(extra.out.isEmpty());
    // The usage shown is that of --version itself, not the general COMMAND line.
    EXPECT_EQ(QString::fromUtf8(extra.err), "参数不对。用法：tembrio-cli --version\n");
    EXPECT_TRUE(test::run_cli_in_process({"--help"}).out.contains("tembrio-cli --version"));
}

}  // namespace
}  // namespace tembrio
