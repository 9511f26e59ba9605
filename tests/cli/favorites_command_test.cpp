// `tembrio-cli favorites` and `tembrio-cli recent`, in-process on this test program's data
// folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

class FavoritesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ensure_app_dir();
        QFile::remove(FAVORITES_FILE);
        ASSERT_TRUE(root_.isValid());
    }

    QString at(const QString& relative) const {
        return QDir::cleanPath(QDir(root_.path()).filePath(relative));
    }
    static test::TextRun cli(const QStringList& words) {
        return test::as_text(test::run_cli_in_process(words));
    }
    static QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

    QTemporaryDir root_;
};

TEST_F(FavoritesCommand, AddListAndRemove) {
    const QString pad = at("音色 库/Warm Pad.nki");
    const QString erhu = at("China/Erhu.nki");
    test::write_file(pad, "nki");
    test::write_file(erhu, "nki");

    test::TextRun run = cli({"favorites"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QString());

    run = cli({"favorites", "add", pad});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "已收藏：" + shown(pad) + "\n");
    run = cli({"favorites", "add", "--", erhu});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    run = cli({"favorites", "add", pad});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "已在收藏中：" + shown(pad) + "\n");

    run = cli({"favorites"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, shown(pad) + "\n" + shown(erhu) + "\n");

    // A favourite whose file is gone is marked, and can still be removed.
    ASSERT_TRUE(QFile::remove(erhu));
    run = cli({"favorites"});
    EXPECT_EQ(run.out, shown(pad) + "\n" + shown(erhu) + "\t（文件不存在）\n");
    run = cli({"favorites", "remove", erhu});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "已取消收藏：" + shown(erhu) + "\n");
    run = cli({"favorites", "remove", erhu});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "不在收藏中：" + shown(erhu) + "\n");
    EXPECT_EQ(read_personal_lists(FAVORITES_FILE).favorites, QStringList{pad});
}

TEST_F(FavoritesCommand, AddRefusesWhatIsNoFileAndUsageErrorsSayHow) {
    test::TextRun run = cli({"favorites", "add", at("gone.nki")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "找不到音色文件：" + shown(at("gone.nki")) + "\n");
    EXPECT_TRUE(read_personal_lists(FAVORITES_FILE).favorites.isEmpty());

    for (const QStringList& words :
         {QStringList{"favorites", "add"}, QStringList{"favorites", "star", "x"},
          QStringList{"favorites", "add", "a", "b"}, QStringList{"recent", "x"}}) {
        SCOPED_TRACE(words.join(' ').toStdString());
        run = cli(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains("usage") || run.err.contains("用法")) << run.err.toStdString();
    }
}

TEST_F(FavoritesCommand, ARelativePathIsKeptAbsolute) {
    const QString pad = at("Pads/Warm Pad.nki");
    test::write_file(pad, "nki");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at("Pads")));
    const test::TextRun run = cli({"favorites", "add", "Warm Pad.nki"});
    QDir::setCurrent(before);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(contains_personal_path(read_personal_lists(FAVORITES_FILE).favorites, pad));
}

// Only an instrument file is starred, and its path is stored cleaned: ".." above the root is the
// root, so what is stored names the file itself.
TEST_F(FavoritesCommand, OnlyInstrumentFilesAreStarredByTheirCleanedPath) {
    const QString notes = at("Pads/notes.txt");
    test::write_file(notes, "text");
    test::write_file(at("Pads/Warm Pad.nki"), "nki");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at("Pads")));
    // As many ".." as it takes to reach the root, and then some.
    QString up;
    for (int i = 0; i <= at("Pads").count(u'/') + 3; ++i) up += "../";
    const test::TextRun refused = cli({"favorites", "add", "notes.txt"});
#ifdef _WIN32
    const QString above_root = at("Pads/Warm Pad.nki");  // a drive's root has no ".." form here
#else
    const QString above_root = up + at("Pads/Warm Pad.nki").mid(1);
#endif
    const test::TextRun starred = cli({"favorites", "add", above_root});
    QDir::setCurrent(before);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "只能收藏 .nki 音色文件：" + shown(notes) + "\n");
    EXPECT_EQ(starred.status, 0) << starred.err.toStdString();
    EXPECT_EQ(starred.out, "已收藏：" + shown(at("Pads/Warm Pad.nki")) + "\n");
    EXPECT_EQ(read_personal_lists(FAVORITES_FILE).favorites, QStringList{at("Pads/Warm Pad.nki")});
}

TEST_F(FavoritesCommand, RecentListsNewestFirst) {
    const QString a = at("A.nki");
    test::write_file(a, "nki");
    record_recent(FAVORITES_FILE, at("B.nki"));
    record_recent(FAVORITES_FILE, a);
    const test::TextRun run = cli({"recent"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, shown(a) + "\n" + shown(at("B.nki")) + "\t（文件不存在）\n");
}

}  // namespace
}  // namespace tembrio
