// Portable mode: a marker file beside the programs keeps the data folder beside them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

struct PortableCase {
    const char* why;
    PathStyle style;
    QString program_folder;
    QSet<QString> files;  // the paths `is_file` finds
    std::optional<QString> expected;
};

TEST(PortableAppDir, DecidedByAMarkerFileBesideThePrograms) {
    const QString win_folder = QStringLiteral("D:/Tools/Tembrio 音色");
    const PortableCase cases[] = {
        {"no marker: not portable", PathStyle::windows, win_folder, {}, std::nullopt},
        {"\"portable\" beside the programs",
         PathStyle::windows,
         win_folder,
         {QStringLiteral("D:\\Tools\\Tembrio 音色\\portable")},
         QStringLiteral("D:\\Tools\\Tembrio 音色\\data")},
        {"\"tembrio.portable\" beside the programs",
         PathStyle::windows,
         win_folder,
         {QStringLiteral("D:\\Tools\\Tembrio 音色\\tembrio.portable")},
         QStringLiteral("D:\\Tools\\Tembrio 音色\\data")},
        {"a marker in another folder does not count",
         PathStyle::windows,
         win_folder,
         {QStringLiteral("D:\\Tools\\portable"),
          QStringLiteral("D:\\Tools\\Tembrio 音色\\data\\portable")},
         std::nullopt},
        {"another name does not count",
         PathStyle::windows,
         win_folder,
         {QStringLiteral("D:\\Tools\\Tembrio 音色\\portable.txt")},
         std::nullopt},
        {"a program folder that is a drive's root",
         PathStyle::windows,
         QStringLiteral("E:/"),
         {QStringLiteral("E:\\portable")},
         QStringLiteral("E:\\data")},
        {"the program folder unknown",
         PathStyle::windows,
         QString(),
         {QStringLiteral("portable")},
         std::nullopt},
        {"POSIX",
         PathStyle::posix,
         QStringLiteral("/opt/tembrio"),
         {QStringLiteral("/opt/tembrio/portable")},
         QStringLiteral("/opt/tembrio/data")},
    };
    for (const PortableCase& c : cases) {
        const auto is_file = [&c](const QString& path) { return c.files.contains(path); };
        EXPECT_EQ(portable_app_dir(c.program_folder, is_file, c.style), c.expected) << c.why;
    }
}

// The program itself: a copy of tembrio-cli with a marker beside it keeps its data folder beside
// itself, whatever APPDATA says, and one without a marker uses APPDATA.
TEST(PortableMode, TheCliKeepsItsDataBesideItself) {
#ifdef _WIN32
    GTEST_SKIP() << "a copied program finds no DLLs here; the Windows package checks cover it";
#endif
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("便携 Tembrio"));
    const QString appdata = root.filePath(QStringLiteral("appdata"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(appdata));
    const QString cli = folder + QStringLiteral("/tembrio-cli");
    ASSERT_TRUE(QFile::copy(test::cli_program(), cli));
    ASSERT_TRUE(QFile::setPermissions(cli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appdata);

    test::ProcessRun run = test::run_program(cli, {QStringLiteral("paths")}, env);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(appdata + QStringLiteral("/Tembrio/scan_paths.json")).isFile());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/data")));

    for (const QString& marker : PORTABLE_MARKER_NAMES) {
        SCOPED_TRACE(marker.toStdString());
        ASSERT_TRUE(QDir(appdata).removeRecursively());
        ASSERT_TRUE(QDir(folder + QStringLiteral("/data")).removeRecursively());
        test::write_file(folder + u'/' + marker, "");
        run = test::run_program(cli, {QStringLiteral("add-path"), root.path()}, env);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/data/scan_paths.json")).isFile());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/data/sounds.db")).isFile());
        EXPECT_FALSE(QFileInfo::exists(appdata + QStringLiteral("/Tembrio")));
        ASSERT_TRUE(QFile::remove(folder + u'/' + marker));
    }
}

}  // namespace
}  // namespace tembrio
