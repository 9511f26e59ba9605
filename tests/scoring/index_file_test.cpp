// The memory index as a file: an opened file searches exactly as the index it was written from,
// and a file that is not the database's as it is now (stale, another data folder's, cut short,
// damaged, of another format) is never used: the store builds the index anew and rewrites it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/memory_index.h"
#include "search/presets.h"

namespace tembrio {
namespace {

using FileCheck = MemoryIndex::FileCheck;

void expect_same(const SearchOutcome& a, const SearchOutcome& b) {
    EXPECT_EQ(a.index_empty, b.index_empty);
    ASSERT_EQ(a.precise.size(), b.precise.size());
    ASSERT_EQ(a.broad.size(), b.broad.size());
    for (std::size_t i = 0; i < a.precise.size(); ++i) ASSERT_EQ(a.precise[i], b.precise[i]);
    for (std::size_t i = 0; i < a.broad.size(); ++i) ASSERT_EQ(a.broad[i], b.broad[i]);
}

std::vector<SoundRowView> views_of(const std::vector<RawRow>& rows) {
    std::vector<SoundRowView> views;
    for (const RawRow& r : rows) {
        views.push_back({r.name, r.path, r.library ? std::string_view(*r.library) : "",
                         !r.library.has_value()});
    }
    return views;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class IndexFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
        file_ = MemoryIndexStore::index_file_path(db_path_);
    }
    QTemporaryDir dir_;
    QString db_path_;
    QString file_;
};

// Random rows (with and without metadata texts, rows repeating a path and name) and the 32
// presets: the opened file answers as the index it was written from.
TEST_F(IndexFileTest, AnOpenedFileSearchesAsTheIndexItWasWrittenFrom) {
    const MemoryIndex::FileSource source{QStringLiteral("/data/sounds.db"), "state"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomIndex random(seed);
        std::vector<RawRow> rows = random.rows(500);
        for (std::size_t i = 0; i < 20; ++i) rows.push_back(rows[i * 11]);
        std::vector<std::string> metadata;
        if (seed % 2 == 0) {
            for (std::size_t i = 0; i < rows.size(); i += 2) {
                metadata.resize(i + 1);
                metadata[i] = rows[i].name + "\nVendor " + std::to_string(i % 7) + "\n" +
                              rows[(i * 3) % rows.size()].name;
            }
        }
        const auto built = MemoryIndex::from_rows(views_of(rows), metadata);
        ASSERT_TRUE(built->write_file(file_, source));
        FileCheck check = FileCheck::missing;
        const auto opened = MemoryIndex::open_file(file_, source, &check);
        ASSERT_EQ(check, FileCheck::opened);
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->size(), built->size());
        EXPECT_EQ(opened->memory_bytes(), built->memory_bytes());
        for (int a = 0; a < 30; ++a) {
            const QueryAnalysis analysis = random.analysis(rows);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " analysis " << a);
            expect_same(opened->search_all(analysis), built->search_all(analysis));
            if (HasFatalFailure()) return;
        }
        for (const PresetGroup& group : get_navigation_structure()) {
            for (const QString& preset : group.presets) {
                SCOPED_TRACE(preset.toStdString());
                const QueryAnalysis analysis = analyze_query(preset);
                expect_same(opened->search_all(analysis), built->search_all(analysis));
            }
        }
    }
}

TEST_F(IndexFileTest, AnEmptyIndexIsWrittenAndOpened) {
    const MemoryIndex::FileSource source{QStringLiteral("/d/sounds.db"), ""};
    ASSERT_TRUE(MemoryIndex::from_rows({})->write_file(file_, source));
    const auto opened = MemoryIndex::open_file(file_, source);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size(), 0u);
    EXPECT_TRUE(opened->search(analyze_query(QStringLiteral("pad"))).index_empty);
}

// Each kind of file that must not be used, told apart, none opened.
TEST_F(IndexFileTest, AFileThatIsNotTheDatabasesAsItIsIsNeverOpened) {
    RandomIndex random(3);
    const std::vector<RawRow> rows = random.rows(300);
    const MemoryIndex::FileSource source{QStringLiteral("/data/sounds.db"), "state 1"};
    ASSERT_TRUE(MemoryIndex::from_rows(views_of(rows))->write_file(file_, source));
    const QByteArray good = read_all(file_);
    ASSERT_GT(good.size(), 4096);

    struct Case {
        const char* what;
        QByteArray bytes;
        MemoryIndex::FileSource expected;
        FileCheck check;
    };
    const auto changed = [&](qsizetype at, char by) {
        QByteArray b = good;
        b[at] = char(b[at] ^ by);
        return b;
    };
    std::vector<Case> cases = {
        {"the database changed since", good, {source.db_path, "state 2"}, FileCheck::stale},
        {"another data folder's",
         good,
         {QStringLiteral("/other/sounds.db"), source.db_state},
         FileCheck::foreign},
        {"cut short", good.left(good.size() - 100), source, FileCheck::truncated},
        {"cut inside its header", good.left(40), source, FileCheck::truncated},
        {"empty", QByteArray(), source, FileCheck::truncated},
        {"a byte of a name changed", changed(good.size() / 2, 0x20), source, FileCheck::damaged},
        {"the last byte changed", changed(good.size() - 1, 0x01), source, FileCheck::damaged},
        {"longer than written", good + QByteArray(16, '\0'), source, FileCheck::damaged},
        {"no index file", QByteArray(good.size(), 'x'), source, FileCheck::damaged},
        {"an older format", changed(8, 0x01), source, FileCheck::other_version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_all(file_, c.bytes);
        FileCheck check = FileCheck::opened;
        EXPECT_FALSE(MemoryIndex::open_file(file_, c.expected, &check));
        EXPECT_EQ(check, c.check);
    }
    FileCheck check = FileCheck::opened;
    EXPECT_FALSE(MemoryIndex::open_file(dir_.filePath("none.bin"), source, &check));
    EXPECT_EQ(check, FileCheck::missing);
}

// A damaged file in the data folder: the store answers from the database and rewrites the file.
TEST_F(IndexFileTest, TheStoreRebuildsADamagedFile) {
    RandomIndex random(8);
    const std::vector<RawRow> rows = random.rows(200);
    write_rows(db_path_, rows);
    {
        MemoryIndexStore store(db_path_);
        store.get();
    }
    ASSERT_TRUE(QFile::exists(file_));
    const QByteArray good = read_all(file_);
    const auto plain = MemoryIndex::load(db_path_);
    // Bytes all over the file changed in turn: whatever the store then opens answers as the
    // database does.
    for (qsizetype at = 400; at < good.size(); at += good.size() / 23) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x5A);
        write_all(file_, bad);
        MemoryIndexStore store(db_path_);
        const auto index = store.get();
        for (int a = 0; a < 3; ++a) {
            const QueryAnalysis analysis = random.analysis(rows);
            expect_same(index->search_all(analysis), plain->search_all(analysis));
        }
        // The store wrote a good file in place of the bad one.
        EXPECT_EQ(read_all(file_), good) << "byte " << at;
    }
}

// The store: the first program builds and writes the file, the next opens it; a scan (new rows)
// makes it stale, and it is rebuilt; a file of another data folder is rebuilt.
TEST_F(IndexFileTest, TheStoreWritesTheFileAndRebuildsItWhenTheDatabaseChanged) {
    RandomIndex random(12);
    std::vector<RawRow> rows = random.rows(300);
    write_rows(db_path_, rows);
    const MemoryIndex::FileSource now =
        MemoryIndexStore::file_source(db_path_, MemoryIndexStore::database_state(db_path_));
    EXPECT_FALSE(QFile::exists(file_));
    MemoryIndexStore first(db_path_);
    const auto built = first.get();
    FileCheck check = FileCheck::missing;
    ASSERT_TRUE(MemoryIndex::open_file(file_, now, &check));
    EXPECT_EQ(check, FileCheck::opened);
#ifndef _WIN32
    // Readable only by its owner, as the database.
    EXPECT_EQ(QFileInfo(file_).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
#endif

    // Rows written anew: the file is stale, and a store gives the new rows.
    rows.resize(250);
    rows.push_back({"Brand New Pad", R"(D:\New\Brand New Pad.nki)", std::string("New")});
    write_rows(db_path_, rows);
    const MemoryIndex::FileSource later =
        MemoryIndexStore::file_source(db_path_, MemoryIndexStore::database_state(db_path_));
    ASSERT_NE(later.db_state, now.db_state);
    EXPECT_FALSE(MemoryIndex::open_file(file_, later, &check));
    EXPECT_EQ(check, FileCheck::stale);
    const auto reloaded = first.current();
    EXPECT_EQ(reloaded->size(), 251u);
    const QueryAnalysis brand = analyze_query(QStringLiteral("brand new"));
    EXPECT_EQ(reloaded->search_all(brand).precise.size() + reloaded->search_all(brand).broad.size(),
              1u);
    ASSERT_TRUE(MemoryIndex::open_file(file_, later, &check));  // written anew

    // The data folder copied elsewhere with its index file: that file is another folder's.
    QTemporaryDir other;
    const QString other_db = other.filePath(QStringLiteral("sounds.db"));
    ASSERT_TRUE(QFile::copy(db_path_, other_db));
    ASSERT_TRUE(QFile::copy(file_, MemoryIndexStore::index_file_path(other_db)));
    EXPECT_FALSE(MemoryIndex::open_file(
        MemoryIndexStore::index_file_path(other_db),
        MemoryIndexStore::file_source(other_db, MemoryIndexStore::database_state(other_db)),
        &check));
    EXPECT_EQ(check, FileCheck::foreign);
    MemoryIndexStore elsewhere(other_db);
    EXPECT_EQ(elsewhere.get()->size(), 251u);
}

// Reading the database (as the store and the metadata of hits do) leaves its state as it was,
// so that the file written after a scan is the one the next program opens.
TEST_F(IndexFileTest, ReadingTheDatabaseKeepsItsState) {
    RandomIndex random(4);
    write_rows(db_path_, random.rows(100));
    const QByteArray before = MemoryIndexStore::database_state(db_path_);
    read_sounds(db_path_);
    MemoryIndex::load(db_path_);
    EXPECT_EQ(MemoryIndexStore::database_state(db_path_), before);
}

// Where the file beside the database cannot be replaced, the next one is written beside it and
// is the one opened.
TEST_F(IndexFileTest, TheNextFileIsOpenedBeforeTheOlderOne) {
    RandomIndex random(6);
    std::vector<RawRow> rows = random.rows(100);
    write_rows(db_path_, rows);
    const QByteArray state = MemoryIndexStore::database_state(db_path_);
    const auto index = MemoryIndex::load(db_path_);
    // An older index (other rows) in the usual place, the database's own beside it.
    rows.resize(10);
    ASSERT_TRUE(MemoryIndex::from_rows(views_of(rows))
                    ->write_file(file_, MemoryIndexStore::file_source(db_path_, state)));
    ASSERT_TRUE(index->write_file(MemoryIndexStore::next_index_file_path(db_path_),
                                  MemoryIndexStore::file_source(db_path_, state)));
    auto opened = MemoryIndexStore::open_index_file(db_path_, state);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size(), 100u);
    // Writing again, once no program maps them, puts it in the usual place and removes the one
    // beside it.
    opened.reset();
    ASSERT_TRUE(MemoryIndexStore::write_index_file(*index, db_path_, state));
    EXPECT_FALSE(QFile::exists(MemoryIndexStore::next_index_file_path(db_path_)));
    EXPECT_EQ(MemoryIndexStore::open_index_file(db_path_, state)->size(), 100u);
}

}  // namespace
}  // namespace tembrio
