// The metadata phase of a scan and its tables: what it stores and leaves out, that it opens
// only changed files, removes rows of files no longer indexed, applies a library's product to
// the instruments below it, and can be stopped without losing what it read.
#include "index/metadata_phase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <ostream>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_store.h"
#include "index/scan_flow.h"
#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/scoring.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tembrio {

inline void PrintTo(const StoredMetadata& m, std::ostream* os) {
    *os << "{" << m.path.toStdString() << " | " << m.name.toStdString() << " | "
        << m.vendor.toStdString() << " | " << m.product.toStdString() << " | "
        << m.company.toStdString() << "}";
}

namespace {

namespace fx = fixtures;

fx::SoundInfo info_named(const QString& name) {
    return {name, "Author", "Vendor", "Comment", {"Kontakt", "Bank"}, {"Tag"}, {}};
}

class MetadataPhase : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::fresh_folder_for_current_test();
        db = root + "/sounds.db";
        ensure_database(db);
    }

    QString file(const QString& relative) const { return root + "/Libs/" + relative; }

    SoundEntry write_instrument(const QString& relative, const QByteArray& bytes) {
        test::write_file(file(relative), bytes);
        return {QFileInfo(relative).completeBaseName(), file(relative), "Lib"};
    }

    MetadataOutcome run(const std::vector<SoundEntry>& entries, const MetadataControl& c = {}) {
        return run_metadata_phase(db, entries, {root + "/Libs"}, c);
    }

    std::vector<StoredMetadata> rows() const {
        std::vector<StoredMetadata> out = read_metadata_rows(db);
        std::sort(out.begin(), out.end(),
                  [](const StoredMetadata& a, const StoredMetadata& b) { return a.path < b.path; });
        return out;
    }

    QString sounds_schema() const {
        sqlite3* raw = nullptr;
        sqlite3_open(db.toUtf8().constData(), &raw);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master "
                           "WHERE tbl_name = 'sounds' ORDER BY name)",
                           -1, &s, nullptr);
        QString out;
        if (sqlite3_step(s) == SQLITE_ROW) {
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        }
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return out;
    }

    QString root;
    QString db;
};

StoredMetadata expected(const QString& path, const fx::SoundInfo& info, const QString& product = {},
                        const QString& company = {}) {
    return {path,           info.name,       info.author, info.vendor, info.comment,
            info.bank_chain, info.attributes, product,     company};
}

TEST_F(MetadataPhase, StoresWhatEachFileSaysAndLeavesSoundsAlone) {
    const fx::SoundInfo zh{QString::fromUtf8("温暖的弦乐"), QString::fromUtf8("张三"),
                           QString::fromUtf8("东方音源"),   "",
                           {QString::fromUtf8("民族"), "Line\nbreak"},
                           {QString::fromUtf8("温暖")},   {}};
    const fx::SoundInfo old = info_named("Old Piano");
    std::vector<SoundEntry> entries = {
        write_instrument("A/new.nki", fx::container(zh).bytes),
        write_instrument("A/old.nki", fx::xml_instrument(old).bytes),
        write_instrument("A/plain.nki", QByteArray(300, 'z')),
        write_instrument("A/empty.nki", {}),
    };
    replace_sounds(db, entries);
    const QString schema = sounds_schema();

    const MetadataOutcome outcome = run(entries);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.total, 4);
    EXPECT_EQ(outcome.done, 4);
    EXPECT_EQ(outcome.with_metadata, 2);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_EQ(outcome.unchanged, 0);

    fx::SoundInfo zh_stored = zh;
    zh_stored.bank_chain[1] = "Line break";  // one entry a line
    // Files without metadata have no row a search sees.
    EXPECT_EQ(rows(), (std::vector<StoredMetadata>{expected(file("A/new.nki"), zh_stored),
                                                   expected(file("A/old.nki"), old)}));
    EXPECT_EQ(read_sounds(db), entries);
    EXPECT_EQ(sounds_schema(), schema);
}

TEST_F(MetadataPhase, AnUnchangedFileIsNotReadAgain) {
    const SoundEntry a = write_instrument("A/a.nki", fx::container(info_named("First")).bytes);
    ASSERT_EQ(run({a}).with_metadata, 1);

    // Other content of the same size and time: not opened, so the stored row stays.
    const QDateTime time = QFileInfo(a.path).lastModified();
    const QByteArray same_size = fx::container(info_named("Other")).bytes;
    test::write_file(a.path, same_size);
    {
        QFile f(a.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    MetadataOutcome outcome = run({a});
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.unchanged, 1);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].name, "First");

    // A new time: read again.
    {
        QFile f(a.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time.addSecs(10), QFileDevice::FileModificationTime));
    }
    outcome = run({a});
    EXPECT_EQ(outcome.total, 1);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].name, "Other");

    // A new size at the same time: read again.
    test::write_file(a.path, fx::container(info_named("Longer name")).bytes);
    {
        QFile f(a.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time.addSecs(10), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(run({a}).total, 1);
    EXPECT_EQ(rows()[0].name, "Longer name");
}

TEST_F(MetadataPhase, RowsOfFilesNoLongerIndexedAreRemoved) {
    const SoundEntry a = write_instrument("A/a.nki", fx::container(info_named("A")).bytes);
    const SoundEntry b = write_instrument("A/b.nki", fx::container(info_named("B")).bytes);
    const SoundEntry c = write_instrument("A/c.nki", QByteArray("no metadata"));
    ASSERT_EQ(run({a, b, c}).total, 3);
    const MetadataOutcome outcome = run({b});
    EXPECT_EQ(outcome.removed, 2);
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(rows(), (std::vector<StoredMetadata>{expected(b.path, info_named("B"))}));
    // Brought back, a file is read anew.
    EXPECT_EQ(run({a, b}).total, 1);
}

TEST_F(MetadataPhase, TheNearestLibraryFileNamesTheProductOfEveryInstrumentBelowIt) {
    const fx::SoundInfo info = info_named("Cello");
    const SoundEntry deep = write_instrument("Strings/Instruments/Sub/cello.nki",
                                             fx::container(info).bytes);
    const SoundEntry top = write_instrument("Strings/top.nki", fx::container(info).bytes);
    const SoundEntry inner = write_instrument("Strings/Inner/x.nki", fx::container(info).bytes);
    const SoundEntry other = write_instrument("Other/y.nki", fx::container(info).bytes);
    test::write_file(file("Strings/Strings.nicnt"),
                     fx::nicnt(QString::fromUtf8("弦乐合集"), "Example Audio"));
    test::write_file(file("Strings/Inner/Inner.NICNT"), fx::nicnt("Inner Product", "Inner Co"));
    // Above the scan folder: not looked at.
    test::write_file(root + "/Above.nicnt", fx::nicnt("Above", "Above Co"));

    MetadataOutcome outcome = run({deep, top, inner, other});
    EXPECT_EQ(outcome.libraries, 2);
    EXPECT_EQ(rows(), (std::vector<StoredMetadata>{
                          expected(other.path, info),
                          expected(inner.path, info, "Inner Product", "Inner Co"),
                          expected(deep.path, info, QString::fromUtf8("弦乐合集"), "Example Audio"),
                          expected(top.path, info, QString::fromUtf8("弦乐合集"), "Example Audio"),
                      }));

    // A changed library file is read again; the instruments are not.
    test::write_file(file("Strings/Strings.nicnt"), fx::nicnt("Renamed Strings", "Example Audio"));
    // A new one applies to unchanged instruments too.
    test::write_file(file("Other/Other.nicnt"), fx::nicnt("Other Product", ""));
    outcome = run({deep, top, inner, other});
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.unchanged, 4);
    EXPECT_EQ(rows(), (std::vector<StoredMetadata>{
                          expected(other.path, info, "Other Product", ""),
                          expected(inner.path, info, "Inner Product", "Inner Co"),
                          expected(deep.path, info, "Renamed Strings", "Example Audio"),
                          expected(top.path, info, "Renamed Strings", "Example Audio"),
                      }));

    // A library file that goes takes its product with it.
    ASSERT_TRUE(QFile::remove(file("Strings/Inner/Inner.NICNT")));
    run({deep, top, inner, other});
    EXPECT_EQ(rows()[1], expected(inner.path, info, "Renamed Strings", "Example Audio"));

    // An instrument without its own metadata is found by its library's product.
    const SoundEntry bare = write_instrument("Other/bare.nki", QByteArray("x"));
    run({bare});
    EXPECT_EQ(rows(), (std::vector<StoredMetadata>{
                          {bare.path, "", "", "", "", {}, {}, "Other Product", ""}}));
}

TEST_F(MetadataPhase, FilesThatCannotBeReadAreSkippedCountedAndTriedAgain) {
    const SoundEntry good = write_instrument("A/good.nki", fx::container(info_named("G")).bytes);
    ASSERT_TRUE(QDir().mkpath(file("A/folder.nki")));
    const SoundEntry folder{"folder", file("A/folder.nki"), "Lib"};
    const SoundEntry missing{"missing", file("A/missing.nki"), "Lib"};
    MetadataOutcome outcome = run({good, folder, missing});
    EXPECT_EQ(outcome.skipped, 2);
    EXPECT_EQ(outcome.skipped_files, (QStringList{folder.path, missing.path}));
    EXPECT_EQ(outcome.with_metadata, 1);
    EXPECT_EQ(rows().size(), 1u);

    test::write_file(missing.path, fx::container(info_named("M")).bytes);
    outcome = run({good, folder, missing});
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.skipped_files, QStringList{folder.path});
    EXPECT_EQ(outcome.total, 1);
    EXPECT_EQ(rows().size(), 2u);

    // A file with a row that goes: its row goes too.
    ASSERT_TRUE(QFile::remove(missing.path));
    outcome = run({good, missing});
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(MetadataPhase, ReportsProgressAndStopsWhenCancelledKeepingWhatItRead) {
    std::vector<SoundEntry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back(write_instrument(QStringLiteral("P/%1.nki").arg(i),
                                           fx::container(info_named(QString::number(i))).bytes));
    }
    std::atomic<bool> cancel{false};
    std::vector<MetadataProgress> seen;
    MetadataControl control;
    control.cancel = &cancel;
    control.progress_interval = std::chrono::milliseconds(0);
    control.on_progress = [&](const MetadataProgress& p) {
        seen.push_back(p);
        if (p.done == 15) cancel = true;
    };
    MetadataOutcome outcome = run(entries, control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.total, 40);
    EXPECT_EQ(outcome.done, 15);
    ASSERT_EQ(seen.size(), 15u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].done, qsizetype(i + 1));
        EXPECT_EQ(seen[i].total, 40);
    }
    EXPECT_EQ(rows().size(), 15u);

    // The next run reads only the rest, and a long interval reports nothing.
    cancel = false;
    seen.clear();
    control.progress_interval = std::chrono::hours(1);
    outcome = run(entries, control);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.total, 25);
    EXPECT_EQ(outcome.unchanged, 15);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rows().size(), 40u);

    // Cancelled before it began: nothing read, nothing lost.
    cancel = true;
    outcome = run(entries, control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.done, 0);
    EXPECT_EQ(rows().size(), 40u);
}

// Gives the file at `path` other bytes of the same size and the same modification time, so
// that only a phase that opened it again would see the change.
void rewrite_keeping_size_and_time(const QString& path, const QByteArray& bytes) {
    const QFileInfo before(path);
    const QDateTime time = before.lastModified();
    ASSERT_EQ(before.size(), bytes.size());
    test::write_file(path, bytes);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// A scan as the window and tembrio-cli run it: the replacement (which keeps the rows of scan
// folders it did not find, last), then the phase over the rows found.
MetadataOutcome scan_and_read(const QString& db, const QStringList& folders, ScanRun* run_out) {
    ScanRun run = perform_scan(folders, db, {});
    EXPECT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
    std::vector<SoundEntry> found = run.found.entries();
    found.resize(found.size() - std::size_t(run.kept));
    const MetadataOutcome outcome = run_metadata_phase(db, found, folders);
    *run_out = std::move(run);
    return outcome;
}

// The paths a search for `term` finds, over the database rows and the in-memory index.
std::vector<QString> found_by(const QString& db, const char* term) {
    QueryAnalysis analysis;
    analysis.normalized_query = QString::fromUtf8(term);
    analysis.category_terms = {QString::fromUtf8(term)};
    const SearchOutcome rows = search_index(db, analysis);
    const SearchOutcome memory = MemoryIndex::load(db)->search_all(analysis);
    std::vector<QString> paths;
    for (const auto* list : {&rows.precise, &rows.broad}) {
        for (const ScoredResult& r : *list) paths.push_back(r.path);
    }
    std::vector<QString> memory_paths;
    for (const auto* list : {&memory.precise, &memory.broad}) {
        for (const ScoredResult& r : *list) memory_paths.push_back(r.path);
    }
    EXPECT_EQ(memory_paths, paths) << term;
    return paths;
}

TEST_F(MetadataPhase, AMissingScanFoldersInstrumentsKeepTheirMetadataUnopenedUntilItReturns) {
    const QString present = root + "/Present";
    const QString plugged = root + "/Drive";
    const QString away = root + "/Drive (unplugged)";
    const fx::SoundInfo harp = info_named("Alpha Harp");
    const fx::SoundInfo zither = info_named("Silk Road Zither");
    test::write_file(present + "/Harps/a.nki", fx::container(harp).bytes);
    test::write_file(plugged + "/Eastern/b.nki", fx::container(zither).bytes);
    test::write_file(plugged + "/Eastern/Eastern.nicnt", fx::nicnt("Orient Express", "Far Co"));
    const PathStyle style = host_path_style();
    const QString a_path =
        join_path(join_path(present, QStringLiteral("Harps"), style), QStringLiteral("a.nki"), style);
    const QString b_path = join_path(join_path(plugged, QStringLiteral("Eastern"), style),
                                     QStringLiteral("b.nki"), style);
    const StoredMetadata a_row = expected(a_path, harp);
    const std::vector<StoredMetadata> all = {  // by path
        expected(b_path, zither, "Orient Express", "Far Co"), a_row};
    const QStringList folders = {present, plugged};
    ScanRun run;

    MetadataOutcome outcome = scan_and_read(db, folders, &run);
    EXPECT_EQ(outcome.total, 2);
    ASSERT_EQ(rows(), all);
    EXPECT_EQ(found_by(db, "zither"), std::vector<QString>{b_path});
    EXPECT_EQ(found_by(db, "orient"), std::vector<QString>{b_path});

    // The drive is gone: its rows are kept by the replacement, their metadata by the phase.
    ASSERT_TRUE(QDir().rename(plugged, away));
    outcome = scan_and_read(db, folders, &run);
    EXPECT_EQ(run.missing, QStringList{plugged});
    EXPECT_EQ(run.kept, 1);
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_EQ(outcome.removed, 0);
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_EQ(rows(), all);
    EXPECT_EQ(found_by(db, "zither"), std::vector<QString>{b_path});
    EXPECT_EQ(found_by(db, "orient"), std::vector<QString>{b_path});

    // Other bytes of the same size and time while it is away: the scan after its return opens
    // neither the instrument nor the library file, so what was read stays.
    rewrite_keeping_size_and_time(away + "/Eastern/b.nki",
                                  fx::container(info_named("Silk Road Zithex")).bytes);
    rewrite_keeping_size_and_time(away + "/Eastern/Eastern.nicnt",
                                  fx::nicnt("Orient Expresz", "Far Co"));
    ASSERT_TRUE(QDir().rename(away, plugged));
    outcome = scan_and_read(db, folders, &run);
    EXPECT_TRUE(run.missing.isEmpty());
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.unchanged, 2);
    EXPECT_EQ(outcome.kept, 0);
    EXPECT_EQ(rows(), all);
    EXPECT_EQ(found_by(db, "zither"), std::vector<QString>{b_path});

    // Taken off the scan folders, the drive's rows go, and their metadata with them.
    outcome = scan_and_read(db, {present}, &run);
    EXPECT_EQ(outcome.removed, 1);
    EXPECT_EQ(rows(), std::vector<StoredMetadata>{a_row});
    EXPECT_TRUE(found_by(db, "orient").empty());
}

TEST_F(MetadataPhase, TheReadersSeeNoRowsBeforeThePhaseMadeItsTables) {
    EXPECT_TRUE(read_metadata_rows(db).empty());
}

TEST(MetadataSearchText, NamesEveryPartButTheCommentInOrder) {
    const StoredMetadata m{"/p.nki", "Name",  "Author", "Vendor",  "Comment",
                           {"Kontakt", ""},  {"Warm"}, "Product", "Company"};
    EXPECT_EQ(metadata_search_text(m), "Name\nVendor\nAuthor\nKontakt\nWarm\nProduct\nCompany");
    EXPECT_EQ(metadata_search_text({}), "");
}

struct FolderCase {
    const char* why;
    PathStyle style;
    QString path;
    QStringList scan_folders;
    QStringList expected;
};

TEST(LibraryFileFolders, FromTheInstrumentUpToItsScanFolder) {
    const std::vector<FolderCase> cases = {
        {"POSIX, three levels", PathStyle::posix, "/l/Lib/A/B/x.nki", {"/l"},
         {"/l/Lib/A/B", "/l/Lib/A", "/l/Lib", "/l"}},
        {"the longest scan folder it lies below", PathStyle::posix, "/l/Lib/A/x.nki",
         {"/l", "/l/Lib"}, {"/l/Lib/A", "/l/Lib"}},
        {"a scan folder with a trailing separator", PathStyle::posix, "/l/Lib/x.nki", {"/l/"},
         {"/l/Lib", "/l"}},
        {"a prefix that is no folder of the path", PathStyle::posix, "/lib2/A/x.nki", {"/lib"},
         {"/lib2/A"}},
        {"the root as scan folder", PathStyle::posix, "/A/x.nki", {"/"}, {"/A", "/"}},
        {"Windows, mixed separators", PathStyle::windows, "D:/Libraries\\Pack\\Inst\\V.nki",
         {"D:/Libraries"}, {"D:/Libraries\\Pack\\Inst", "D:/Libraries\\Pack", "D:/Libraries"}},
        {"Windows, a drive as scan folder", PathStyle::windows, "E:/Bass.nki", {"E:/"}, {"E:/"}},
        {"below no scan folder", PathStyle::windows, "E:\\x\\y.nki", {}, {"E:\\x"}},
    };
    for (const FolderCase& c : cases) {
        EXPECT_EQ(library_file_folders(c.path, c.scan_folders, c.style), c.expected) << c.why;
    }
}

}  // namespace
}  // namespace tembrio
