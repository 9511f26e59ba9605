// What every tembrio-cli command shares: its help, the refusal of unknown options and the exit
// status of a usage error.
#include "tests/support/test_support.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tembrio {
namespace {

const QStringList COMMANDS{"paths", "add-path", "remove-path", "scan",     "search",
                           "analyze", "cut",    "dictionary",  "kontakt", "load"};

TEST(CliConventions, OverallHelpListsEveryCommand) {
    const test::ProcessRun run = test::run_program(test::cli_program(), {"--help"});
    EXPECT_EQ(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    for (const QString& command : COMMANDS) {
        EXPECT_TRUE(out.contains("\n  " + command)) << command.toStdString();
    }
}

TEST(CliConventions, EachCommandHasHelpAndRefusesAnUnknownOption) {
    for (const QString& command : COMMANDS) {
        SCOPED_TRACE(command.toStdString());
        const test::ProcessRun help = test::run_program(test::cli_program(), {command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(QString::fromUtf8(help.out).startsWith("usage: tembrio-cli " + command));

        const test::ProcessRun bad =
            test::run_program(test::cli_program(), {command, "--no-such-option", "x"});
        EXPECT_EQ(bad.status, 2);
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
        EXPECT_FALSE(bad.err.isEmpty());
    }
}

TEST(CliConventions, UsageErrorsExitWithTwo) {
    const QList<QStringList> cases{{}, {"no-such-command"}, {"paths", "extra"},
                                   {"add-path"}, {"remove-path", "a", "b"}, {"scan", "extra"}};
    for (const QStringList& words : cases) {
        const test::ProcessRun run = test::run_program(test::cli_program(), words);
        EXPECT_EQ(run.status, 2) << words.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty() && run.out.isEmpty()) << words.join(' ').toStdString();
    }
}

// Redirected output is the same bytes on every platform: UTF-8, each line ended by "\n" alone.
TEST(CliConventions, RedirectedOutputIsUtf8WithPlainLineFeeds) {
    const test::ProcessRun help = test::run_program(test::cli_program(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("\n  cut")) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains('\r')) << help.out.toStdString();

    const test::ProcessRun unknown = test::run_program(test::cli_program(), {"弦乐"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, QStringLiteral("unknown command: 弦乐 (tembrio-cli --help lists the "
                                          "commands)\n")
                               .toUtf8());
}

}  // namespace
}  // namespace tembrio
