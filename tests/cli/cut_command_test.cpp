// `tembrio-cli cut`: the segmenter's items one a line, or as a JSON array.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "segmenter/segmenter.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using CliRun = test::ProcessRun;

// Checks the plain and JSON output of the cut command, its usage errors and its failure without
// the data file. Most runs go through run_cli in-process; cli() gives the program's path for the
// last case, which copies the program and starts it from another folder. The plain case spells out
// its items, while the JSON case takes them from Segmenter::shared().
CliRun run_cli(const QStringList& args) { return test::run_cli_in_process(args); }

QString cli() { return tembrio::test::cli_program(); }

TEST(SegmenterCli, PrintsOneItemALine) {
    const CliRun r = run_cli({QStringLiteral("cut"), QStringLiteral("温暖 strings，lo-fi")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Nothing is dropped: the space, the comma and the hyphen each get a line, so "lo-fi" takes
    // three.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("温暖\n \nstrings\n，\nlo\n-\nfi\n"));
}

TEST(SegmenterCli, JsonIsAnArrayOfTheItemsInUtf8) {
    // The tab and the quotes have to be escaped in JSON, so they test the writing as well as the
    // cutting.
    const QString text = QStringLiteral("冲击感的lead\t女声，温暖\"引号\"");
    const CliRun r = run_cli({QStringLiteral("cut"), QStringLiteral("--json"), text});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\"冲击\"")) << "non-ASCII text is written unescaped";
    const nlohmann::json parsed = nlohmann::json::parse(r.out.toStdString());
    QStringList items;
    for (const auto& item : parsed) items.append(QString::fromStdString(item.get<std::string>()));
    EXPECT_EQ(items, Segmenter::shared().cut(text));
    // The items joined give the input back, tab and quotes included.
    EXPECT_EQ(items.join(QString()), text);
}

TEST(SegmenterCli, WrongUseAndMissingDataFail) {
    CliRun r = run_cli({QStringLiteral("cut")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("用法：tembrio-cli cut [--json] TEXT")) << r.err.toStdString();
    r = run_cli({QStringLiteral("cut"), QStringLiteral("--xml"), QStringLiteral("鼓")});
    EXPECT_EQ(r.status, 2);

    // A copy of the program in a folder without the data file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = QDir(dir.path()).filePath(QFileInfo(cli()).fileName());
    ASSERT_TRUE(QFile::copy(cli(), copy));
    // Has to be a process of its own, so that the program's folder is the one without the data.
    r = test::run_program(copy, {QStringLiteral("cut"), QStringLiteral("鼓")});
    EXPECT_EQ(r.status, 2);
    // The reason names the full path expected beside the copy, in the system's own form.
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(
        QDir::toNativeSeparators(QDir(dir.path()).filePath(Segmenter::data_file_name()))))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

}  // namespace
}  // namespace tembrio
