// The search index file a scan writes is made from the rows it found and the metadata it read,
// without reading the rows back: it is exactly the file the database would give, and a file is
// never made from rows the table no longer holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "index/index_database.h"
#include "index/scan_flow.h"
#include "search/memory_index.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/test_support.h"
#include "usecases/scan_report.h"

namespace tembrio {
namespace {

namespace fx = fixtures;

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void remove_index_files(const QString& db) {
    QFile::remove(MemoryIndexStore::index_file_path(db));
    QFile::remove(MemoryIndexStore::next_index_file_path(db));
}

class ScanIndexFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::fresh_folder_for_current_test();
        db = root + "/data/sounds.db";
        QDir().mkpath(root + "/data");
        ensure_database(db);
        file = MemoryIndexStore::index_file_path(db);
    }

    // A tree of many shapes: instruments with metadata (one repeating its file's name, one
    // under a library file), plain and empty files, names that are not ASCII, start with a
    // byte-order mark, end in ".NKI" or are only the suffix, the same names in several folders,
    // files straight in the scan folder, and a second scan folder.
    void make_tree() {
        const QString libs = root + "/Libs";
        test::write_file(
            libs + "/Strings/Warm.nki",
            fx::container({QStringLiteral("Warm"), "A", "Vendor", "", {"Bank"}, {"Tag"}, {}})
                .bytes);
        test::write_file(libs + QString::fromUtf8("/民族/古筝 Solo.nki"),
                         fx::container({QString::fromUtf8("古筝"),
                                        QString::fromUtf8("张三"),
                                        QString::fromUtf8("东方音源"),
                                        "",
                                        {},
                                        {},
                                        {}})
                             .bytes);
        test::write_file(libs + "/Eastern/Eastern.nicnt", fx::nicnt("Orient Express", "Far Co"));
        test::write_file(
            libs + "/Eastern/Pads/Air.nki",
            fx::xml_instrument({QStringLiteral("Air Pad"), "", "", "", {}, {}, {}}).bytes);
        test::write_file(libs + "/Eastern/Pads/Plain.NKI", QByteArray(300, 'z'));
        test::write_file(libs + "/Eastern/Pads/.nki", {});
        test::write_file(libs + "/" + QString(QChar(0xFEFF)) + "Mark/" + QChar(0xFEFF) + "Lead.nki", {});
        test::write_file(libs + "/Loose.nki", {});
        for (int f = 0; f < 6; ++f) {
            for (int i = 0; i < 40; ++i) {
                test::write_file(libs + QStringLiteral("/Big %1/Sub/Brass %2.nki").arg(f).arg(i),
                                 {});
            }
        }
        test::write_file(
            root + "/Drive/Choir/Aah.nki",
            fx::container({QStringLiteral("Aah"), "", "Choir Co", "", {}, {}, {}}).bytes);
    }

    QString root;
    QString db;
    QString file;
};

TEST_F(ScanIndexFile, TheFileTheScanWritesIsTheOneTheDatabaseGives) {
    make_tree();
    const QStringList folders = {root + "/Libs", root + "/Drive"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Round 1 rescans the unchanged tree; round 2 scans with the second folder gone, whose
        // row is kept (and comes last).
        if (round == 2) ASSERT_TRUE(QDir().rename(root + "/Drive", root + "/Drive (away)"));
        remove_index_files(db);
        const ScanFlowRun run = run_scan_flow(folders, db, {});
        ASSERT_EQ(run.scan.kind, ScanRun::Kind::written) << run.scan.error.toStdString();
        ASSERT_EQ(run.metadata.kind, MetadataRun::Kind::done);
        EXPECT_EQ(run.scan.kept, round == 2 ? 1 : 0);
        EXPECT_EQ(run.scan.count, 248);
        const QByteArray from_scan = read_all(file);
        ASSERT_FALSE(from_scan.isEmpty());

        remove_index_files(db);
        MemoryIndexStore store(db);
        const std::shared_ptr<const MemoryIndex> loaded = store.get();
        ASSERT_EQ(loaded->size(), 248u);
        EXPECT_TRUE(from_scan == read_all(file)) << "the files differ";
    }
}

// Another program replaced the rows after the scan wrote its own: the file is made from what
// the table holds, not from the scan's rows.
TEST_F(ScanIndexFile, NoFileIsMadeFromRowsTheTableNoLongerHolds) {
    make_tree();
    const QStringList folders = {root + "/Libs"};
    const ScanRun run = perform_scan(folders, db, {});
    ASSERT_EQ(run.kind, ScanRun::Kind::written);
    ASSERT_EQ(run.found.size(), 247u);
    EXPECT_EQ(sounds_mark(db), run.mark);

    for (const int other_rows : {2, 247}) {
        SCOPED_TRACE(other_rows);
        std::vector<SoundEntry> other;
        for (int i = 0; i < other_rows; ++i) {
            other.push_back({QStringLiteral("Other %1").arg(i),
                             root + QStringLiteral("/Else/Other %1.nki").arg(i), "Else"});
        }
        replace_sounds(db, other);
        EXPECT_NE(sounds_mark(db), run.mark);
        remove_index_files(db);
        MemoryIndexStore::write_index_file_after_scan(db, run.found, run.mark);
        const auto opened =
            MemoryIndexStore::open_index_file(db, MemoryIndexStore::database_state(db));
        ASSERT_NE(opened, nullptr);
        const QByteArray written = read_all(file);
        remove_index_files(db);
        MemoryIndexStore(db).get();
        EXPECT_TRUE(written == read_all(file)) << "not the file of the table's rows";
    }
}

// The compact rows give back every text as it was given, NULL and empty libraries apart, and
// find each row by its path.
TEST(FoundSounds, HoldEveryRowAsGiven) {
    const QString mark(QChar(0xFEFF));
    const std::vector<SoundEntry> rows = {
        {"Pad", "/lib/Pads/Pad.nki", "Lib"},
        {"Pad", "/lib/Other/Pad.nki", "Lib"},
        {mark + "Lead", "/lib/" + mark + "Pack/" + mark + "Lead.nki", mark + "Pack"},
        {"Renamed", "/lib/Pads/file.nki", QString()},
        {"", "/lib/Pads/.nki", QStringLiteral("")},
        {QString::fromUtf8("古筝"), QString::fromUtf8("D:\\音色\\古筝.nki"), "Lib"},
        {"bare", "bare.nki", "Lib"},
        {"Kelvin", QString::fromUtf8("/lib/Kelvin.n\u212Ai"), "Other"},
    };
    const FoundSounds found(rows);
    ASSERT_EQ(found.size(), rows.size());
    EXPECT_EQ(found.entries(), rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found.library(i).isNull(), rows[i].library.isNull());
        EXPECT_EQ(found.library_is_null(i), rows[i].library.isNull());
        EXPECT_EQ(found.path_utf8(i), rows[i].path.toStdString());
        EXPECT_EQ(std::string(found.folder_utf8(i)) + std::string(found.file_utf8(i)),
                  rows[i].path.toStdString());
    }
    EXPECT_EQ(found.folder_utf8(5), QString::fromUtf8("D:\\音色\\").toStdString());
    EXPECT_EQ(found.folder_utf8(6), "");

    FoundSounds copied;
    for (std::size_t i = 0; i < found.size(); ++i) copied.append_row(found, i);
    EXPECT_TRUE(copied == found);

    const FoundPaths paths(found, 4);  // the first four only
    EXPECT_EQ(paths.find("/lib/Other/Pad.nki"), 1u);
    EXPECT_EQ(paths.find("/lib/Pads/file.nki"), 3u);
    EXPECT_EQ(paths.find("/lib/Pads/.nki"), FoundPaths::NONE);
    EXPECT_FALSE(paths.contains("/lib/Pads/Pad.nk"));
    EXPECT_FALSE(paths.contains("/lib/Pads/Pad.nkii"));
}

}  // namespace
}  // namespace tembrio
