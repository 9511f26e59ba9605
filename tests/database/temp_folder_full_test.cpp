// A full temporary folder (where the engine sorts the keys of an index build) on another disk
// than the index's is named as such, not reported as the index's disk being full.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <vector>

#include "index/index_database.h"
#include "messages/failure_texts.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

// The system's own file system, except that every temporary file the engine asks for (as the
// sort of an index build does) cannot be made: its disk is full.
sqlite3_vfs full_temp_vfs;
sqlite3_vfs* system_vfs = nullptr;

int open_refusing_temp_files(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                             int* out_flags) {
    if ((flags & (SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB)) !=
        0) {
        file->pMethods = nullptr;
        return SQLITE_FULL;
    }
    return system_vfs->xOpen(system_vfs, name, file, flags, out_flags);
}

class FullTemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        system_vfs = sqlite3_vfs_find(nullptr);
        ASSERT_NE(system_vfs, nullptr);
        full_temp_vfs = *system_vfs;
        full_temp_vfs.zName = "tembrio-full-temp";
        full_temp_vfs.xOpen = open_refusing_temp_files;
        ASSERT_EQ(sqlite3_vfs_register(&full_temp_vfs, /*makeDflt=*/1), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_vfs_unregister(&full_temp_vfs);
        sqlite3_vfs_register(system_vfs, 1);
    }
};

std::vector<SoundEntry> many_entries() {
    // Enough keys that the index builds sort through temporary files.
    std::vector<SoundEntry> entries;
    for (int i = 0; i < 200000; ++i) {
        const QString name = QStringLiteral("Instrument with a long name %1").arg(i);
        entries.push_back({name,
                           QStringLiteral("/Libraries/Pack %1/Instruments/").arg(i % 97) + name +
                               QStringLiteral(".nki"),
                           QStringLiteral("Pack %1").arg(i % 97)});
    }
    return entries;
}

TEST_F(FullTemporaryFolder, ANamedTemporaryFolderOnAnotherDiskIsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "the second disk of this fixture is /dev/shm and its folder TMPDIR: POSIX";
#endif
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // A temporary folder on a disk of its own: /dev/shm, where the system has one.
    QTemporaryDir temp(QStringLiteral("/dev/shm/tembrio-temp-XXXXXX"));
    if (!temp.isValid() || QStorageInfo(temp.path()).device() == QStorageInfo(data.path()).device())
        GTEST_SKIP() << "no second disk for a temporary folder";
    const QByteArray tmpdir_before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString db = data.filePath("sounds.db");
    ensure_database(db);
    replace_sounds(db, {{"Old", "/old/Old.nki", "Old"}});
    try {
        replace_sounds(db, many_entries());
        FAIL() << "the index build did not need its temporary files";
    } catch (const DatabaseError& e) {
        const QString text = failure_text(e);
        EXPECT_TRUE(text.contains(QStringLiteral("临时文件夹空间不足"))) << text.toStdString();
        EXPECT_TRUE(text.contains(temp.path())) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("磁盘空间不足（"))) << text.toStdString();
    }
    if (tmpdir_before.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", tmpdir_before);
    }
    EXPECT_EQ(read_sounds(db).size(), 1u);  // the previous rows stay
}

}  // namespace
}  // namespace tembrio
