#include "messages/failure_texts.h"
#include "index/index_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

// A second connection of the test's own, to look at the file or hold its locks.
class RawConnection {
public:
    explicit RawConnection(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
        }
    }
    ~RawConnection() { sqlite3_close_v2(db_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        }
        sqlite3_free(error);
    }

    // Every row of `sql` with its columns joined by "|" ("NULL" for NULL).
    std::vector<std::string> rows(const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) row += '|';
                const auto* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

class IndexDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::fresh_folder_for_current_test();
        ASSERT_TRUE(QFileInfo(dir).isDir());
        db = dir + "/sounds.db";
    }
    QString dir;
    QString db;
};

const std::vector<std::string> SCHEMA = {
    "table|sounds|CREATE TABLE sounds (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT,\n"
    "    path TEXT,\n"
    "    library TEXT\n"
    ")",
    "index|idx_sounds_library|CREATE INDEX idx_sounds_library ON sounds(library)",
    "index|idx_sounds_name|CREATE INDEX idx_sounds_name ON sounds(name)",
    "index|idx_sounds_path|CREATE INDEX idx_sounds_path ON sounds(path)",
};
constexpr const char* SCHEMA_QUERY =
    "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
    "ORDER BY type DESC, name";

std::vector<SoundEntry> entries(const QString& prefix, int count) {
    std::vector<SoundEntry> out;
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QString::number(i);
        out.push_back({name, "D:\\音色\\" + prefix + "\\" + name + ".nki", "弦乐 " + prefix});
    }
    return out;
}

TEST_F(IndexDatabase, FirstStartCreatesTheTableAndItsThreeIndexesWithNoRows) {
    ASSERT_FALSE(QFileInfo::exists(db));
    ensure_database(db);
    RawConnection raw(db);
    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
    EXPECT_TRUE(read_sounds(db).empty());
}

TEST_F(IndexDatabase, EnsureOnAnExistingFileChangesNothing) {
    ensure_database(db);
    replace_sounds(db, entries("a", 3));
    RawConnection raw(db);
    const auto rows_before = raw.rows("SELECT id, name, path, library FROM sounds ORDER BY id");
    ASSERT_EQ(rows_before.size(), 3u);

    ensure_database(db);

    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
    EXPECT_EQ(raw.rows("SELECT id, name, path, library FROM sounds ORDER BY id"), rows_before);
}

TEST_F(IndexDatabase, ReplaceKeepsOnlyTheNewRowsInOrderWithIdsAboveAllEarlierOnes) {
    ensure_database(db);
    auto first = entries("first", 5);
    // Text that would break a statement it was pasted into.
    first.push_back({"it's \"quoted\"; DROP TABLE sounds; --", "/x/it's.nki", "L'ib"});
    replace_sounds(db, first);
    EXPECT_EQ(read_sounds(db), first);

    RawConnection raw(db);
    const auto first_ids = raw.rows("SELECT id FROM sounds ORDER BY id");
    // Ids rise in list order: sorting by id gives the list order back.
    std::vector<std::string> paths_by_id;
    for (const SoundEntry& e : first) paths_by_id.push_back(e.path.toStdString());
    EXPECT_EQ(raw.rows("SELECT path FROM sounds ORDER BY id"), paths_by_id);

    // A shorter second list, in an order unrelated to the first.
    std::vector<SoundEntry> second = {{"Z", "/z/Z.nki", "Zeta"}, {"A", "/a/A.nki", "Alpha"}};
    replace_sounds(db, second);
    EXPECT_EQ(read_sounds(db), second);
    const auto second_ids = raw.rows("SELECT id FROM sounds ORDER BY id");
    ASSERT_EQ(second_ids.size(), 2u);
    EXPECT_GT(std::stoll(second_ids.front()), std::stoll(first_ids.back()));
}

TEST_F(IndexDatabase, NullTextsWrittenByOthersAreReadWithoutFailing) {
    ensure_database(db);
    RawConnection raw(db);
    raw.exec("INSERT INTO sounds (name, path, library) VALUES ('Solo', '/s/Solo.nki', NULL)");
    raw.exec("INSERT INTO sounds (name, path, library) VALUES (NULL, NULL, '')");

    const auto read = read_sounds(db);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "Solo");
    EXPECT_TRUE(read[0].library.isNull());
    EXPECT_TRUE(read[1].name.isEmpty());
    EXPECT_TRUE(read[1].path.isEmpty());
    EXPECT_FALSE(read[1].library.isNull()) << "an empty library is not a missing one";

    std::vector<bool> nulls;
    visit_sound_rows(db, [&](const SoundRowView& row) { nulls.push_back(row.library_is_null); });
    EXPECT_EQ(nulls, (std::vector<bool>{true, false}));

    // A null library written by the program round-trips as NULL too.
    replace_sounds(db, {{"A", "/a.nki", QString()}, {"B", "/b.nki", ""}});
    EXPECT_EQ(raw.rows("SELECT ifnull(library, 'NULL!') FROM sounds ORDER BY id"),
              (std::vector<std::string>{"NULL!", ""}));
}

TEST_F(IndexDatabase, VisitHandsOutTheStoredUtf8AndClosesWhenTheCallbackThrows) {
    ensure_database(db);
    const std::vector<SoundEntry> list = {{"大鼓 Taiko", "E:\\太鼓\\大鼓 Taiko.nki", "太鼓"},
                                          {"Bass", "E:\\Bass.nki", "E:"}};
    replace_sounds(db, list);
    std::vector<std::string> seen;
    visit_sound_rows(db, [&](const SoundRowView& row) {
        seen.push_back(std::string(row.name) + "|" + std::string(row.path) + "|" +
                       std::string(row.library));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"大鼓 Taiko|E:\\太鼓\\大鼓 Taiko.nki|太鼓",
                                              "Bass|E:\\Bass.nki|E:"}));

    EXPECT_THROW(visit_sound_rows(db, [](const SoundRowView&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    // Had the reading connection stayed open, its lock would make this write time out.
    replace_sounds(db, entries("after", 1), 200);
    EXPECT_EQ(read_sounds(db), entries("after", 1));
}

TEST_F(IndexDatabase, ReplaceThatCannotGetTheLockFailsAndKeepsThePreviousRows) {
    ensure_database(db);
    replace_sounds(db, entries("old", 3));
    RawConnection other(db);
    other.exec("BEGIN EXCLUSIVE");
    try {
        replace_sounds(db, entries("new", 4), 100);
        ADD_FAILURE() << "replace reported success";
    } catch (const DatabaseError& e) {
        EXPECT_NE(failure_text(e).toStdString().find("database is locked"), std::string::npos) << e.what();
    }
    other.exec("ROLLBACK");
    EXPECT_EQ(read_sounds(db), entries("old", 3));
}

TEST_F(IndexDatabase, ReplaceWaitsForALockThatIsReleasedWithinTheBusyTimeout) {
    ensure_database(db);
    replace_sounds(db, entries("old", 3));
    RawConnection other(db);
    other.exec("BEGIN EXCLUSIVE");
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    EXPECT_NO_THROW(replace_sounds(db, entries("new", 4)));  // the default timeout
    release.join();
    EXPECT_EQ(read_sounds(db), entries("new", 4));
}

TEST_F(IndexDatabase, ReplaceThatFailsMidwayRollsBackTheDeletionAndTheInserts) {
    ensure_database(db);
    replace_sounds(db, entries("old", 3));
    {
        RawConnection raw(db);
        raw.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON sounds WHEN NEW.name = 'new2' "
            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
    try {
        replace_sounds(db, entries("new", 4));
        ADD_FAILURE() << "replace reported success";
    } catch (const DatabaseError& e) {
        const std::string what = failure_text(e).toStdString();
        EXPECT_NE(what.find("refused by test"), std::string::npos) << what;
        EXPECT_NE(what.find("new2.nki"), std::string::npos) << what;
    }
    EXPECT_EQ(read_sounds(db), entries("old", 3));
}

TEST_F(IndexDatabase, ReadingByPathGivesTheRowsOfEachPathInTheGivenOrder) {
    ensure_database(db);
    std::vector<SoundEntry> rows = entries("a", 4);
    rows.push_back({"a1 again", rows[1].path, QString()});  // one path in two rows
    replace_sounds(db, rows);
    EXPECT_EQ(read_sounds_with_paths(db, {rows[3].path, "D:\\nowhere.nki", rows[1].path}),
              (std::vector<SoundEntry>{rows[3], rows[1], rows[4]}));
    // Exactly as stored: another letter case or separator is another path.
    EXPECT_TRUE(read_sounds_with_paths(db, {rows[0].path.toUpper(),
                                            QString(rows[0].path).replace('\\', '/')})
                    .empty());
    EXPECT_TRUE(read_sounds_with_paths(db, {}).empty());
}

TEST_F(IndexDatabase, ReadWithoutTheTableFails) {
    // A database file that holds something else.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    try {
        read_sounds(db);
        FAIL() << "read reported success";
    } catch (const DatabaseError& e) {
        EXPECT_NE(failure_text(e).toStdString().find("no such table: sounds"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(replace_sounds(db, entries("x", 1)), DatabaseError);
}

TEST_F(IndexDatabase, ReadAfterTheFileWasRemovedCreatesAnEmptyFileAndFails) {
    ensure_database(db);
    replace_sounds(db, entries("old", 2));
    ASSERT_TRUE(QFile::remove(db));

    EXPECT_THROW(read_sounds(db), DatabaseError);
    EXPECT_TRUE(QFileInfo(db).isFile());
    EXPECT_EQ(QFileInfo(db).size(), 0);
    EXPECT_THROW(replace_sounds(db, entries("new", 1)), DatabaseError);
}

TEST_F(IndexDatabase, EnsureFailsOnAFileItCannotOpenOrUse) {
    const QString blocked = dir + "/no such folder/sounds.db";
    try {
        ensure_database(blocked);
        FAIL() << "ensure reported success";
    } catch (const DatabaseError& e) {
        const std::string what = failure_text(e).toStdString();
        EXPECT_EQ(what.rfind("无法打开索引数据库“" + QDir::toNativeSeparators(blocked).toStdString() + "”：", 0), 0u)
            << what;
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "/no such folder"));

    // A file that is not a database is left alone.
    const QByteArray junk(4096, 'j');
    test::write_file(db, junk);
    try {
        ensure_database(db);
        FAIL() << "ensure reported success";
    } catch (const DatabaseError& e) {
        EXPECT_NE(failure_text(e).toStdString().find("file is not a database"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(test::read_file(db), junk);
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// A replacement told to stop rolls back: the previous rows stay, in order; without the flag
// it commits as the plain replacement does.
TEST_F(IndexDatabase, ACancelledReplacementKeepsThePreviousRows) {
    ensure_database(db);
    const std::vector<SoundEntry> previous = entries("old", 3);
    replace_sounds(db, previous);
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(replace_sounds(db, entries("new", 5000), cancel));
    EXPECT_EQ(read_sounds(db), previous);
    cancel = false;
    EXPECT_TRUE(replace_sounds(db, entries("new", 5000), cancel));
    EXPECT_EQ(read_sounds(db), entries("new", 5000));
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

std::int64_t pragma_number(RawConnection& raw, const char* sql) {
    const auto rows = raw.rows(sql);
    return rows.empty() ? -1 : std::stoll(rows.front());
}

// The replacement builds the indexes after the rows; the file ends with the same table and the
// same three indexes, and they answer for the new rows.
TEST_F(IndexDatabase, ReplaceLeavesTheSameSchemaWithIndexesOverTheNewRows) {
    ensure_database(db);
    replace_sounds(db, entries("first", 50));
    replace_sounds(db, entries("second", 40));
    RawConnection raw(db);
    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(raw.rows("SELECT count(*) FROM sounds INDEXED BY idx_sounds_path "
                       "WHERE path > ''"),
              std::vector<std::string>{"40"});
    EXPECT_EQ(raw.rows("SELECT name FROM sounds INDEXED BY idx_sounds_name "
                       "WHERE name = 'second7'"),
              std::vector<std::string>{"second7"});
}

// A file whose indexes were lost gets them back with the next replacement.
TEST_F(IndexDatabase, ReplaceMakesMissingIndexes) {
    ensure_database(db);
    {
        RawConnection raw(db);
        raw.exec("DROP INDEX idx_sounds_path");
    }
    replace_sounds(db, entries("a", 5));
    RawConnection raw(db);
    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
}

// A failure among the inserts rolls back the dropped indexes with the deleted rows.
TEST_F(IndexDatabase, AFailedReplacementKeepsTheIndexes) {
    ensure_database(db);
    replace_sounds(db, entries("old", 3));
    {
        RawConnection raw(db);
        raw.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON sounds WHEN NEW.name = 'new2' "
            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
    EXPECT_THROW(replace_sounds(db, entries("new", 4)), DatabaseError);
    EXPECT_EQ(read_sounds(db), entries("old", 3));
    RawConnection raw(db);
    raw.exec("DROP TRIGGER refuse");
    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// A table that shrinks to less than half gives its free pages back; one that keeps half or more
// keeps them for the next scan to fill.
TEST_F(IndexDatabase, AReplacementThatHalvesTheTableGivesFreePagesBack) {
    ensure_database(db);
    replace_sounds(db, entries("many", 20000));
    const qint64 full_size = QFileInfo(db).size();

    replace_sounds(db, entries("most", 12000));  // 60 %: no vacuum
    {
        RawConnection raw(db);
        EXPECT_GT(pragma_number(raw, "PRAGMA freelist_count"), 0);
    }
    replace_sounds(db, entries("few", 100));  // less than half of 12000
    RawConnection raw(db);
    EXPECT_EQ(pragma_number(raw, "PRAGMA freelist_count"), 0);
    EXPECT_LT(QFileInfo(db).size() * 20, full_size);
    EXPECT_EQ(read_sounds(db), entries("few", 100));
    EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// Rows handed over in batches of the given sizes.
std::vector<std::vector<SoundEntry>> batches_of(const std::vector<SoundEntry>& rows,
                                                const std::vector<size_t>& sizes) {
    std::vector<std::vector<SoundEntry>> batches;
    size_t at = 0;
    for (size_t size : sizes) {
        batches.emplace_back(rows.begin() + std::ptrdiff_t(at),
                             rows.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return batches;
}

// Fed in batches of any sizes (empty ones and more batches than the queue holds among them),
// the streamed replacement leaves the rows in the order given, the same schema and indexes
// that answer for them; until it commits, another connection reads the previous rows.
TEST_F(IndexDatabase, AStreamedReplacementWritesTheBatchesInOrderAndCommitsOnlyAtTheEnd) {
    const std::vector<SoundEntry> previous = entries("old", 30);
    struct Case {
        const char* why;
        std::vector<size_t> sizes;
    };
    std::vector<size_t> many_small(200, 7);
    const std::vector<Case> cases = {
        {"one batch", {1400}},
        {"uneven batches with empty ones", {1, 0, 999, 0, 400}},
        {"more batches than the queue holds", many_small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ensure_database(db);
        replace_sounds(db, previous);
        size_t total = 0;
        for (size_t size : c.sizes) total += size;
        const std::vector<SoundEntry> rows = entries("new", int(total));
        {
            StreamedReplacement streamed(db);
            for (std::vector<SoundEntry>& batch : batches_of(rows, c.sizes)) {
                streamed.add(std::move(batch));
                EXPECT_EQ(read_sounds(db), previous);
            }
            EXPECT_EQ(read_sounds(db), previous);
            EXPECT_TRUE(streamed.finish());
        }
        EXPECT_EQ(read_sounds(db), rows);
        RawConnection raw(db);
        EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
        EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(raw.rows("SELECT path FROM sounds INDEXED BY idx_sounds_path "
                           "WHERE path = 'D:\\音色\\new\\new5.nki'"),
                  std::vector<std::string>{"D:\\音色\\new\\new5.nki"});
    }
}

// Abandoned (outright or by its end), cancelled, or refused by the table midway, a streamed
// replacement leaves the previous rows and indexes; rows given after it stopped are dropped
// at once, however many.
TEST_F(IndexDatabase, AStreamedReplacementThatDoesNotFinishKeepsThePreviousRows) {
    const std::vector<SoundEntry> previous = entries("old", 3);
    enum class End { abandoned, destroyed, cancelled, refused };
    for (End end : {End::abandoned, End::destroyed, End::cancelled, End::refused}) {
        SCOPED_TRACE(int(end));
        ensure_database(db);
        replace_sounds(db, previous);
        if (end == End::refused) {
            RawConnection raw(db);
            raw.exec(
                "CREATE TRIGGER refuse BEFORE INSERT ON sounds WHEN NEW.name = 'new2' "
                "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        }
        std::atomic<bool> cancel{false};
        {
            StreamedReplacement streamed(db, &cancel);
            streamed.add(entries("new", 2000));
            if (end == End::cancelled) cancel = true;
            for (int i = 0; i < 100; ++i) streamed.add(entries("more", 10));
            if (end == End::abandoned) streamed.abandon();
            if (end == End::cancelled) {
                EXPECT_FALSE(streamed.finish());
            }
            if (end == End::refused) {
                try {
                    streamed.finish();
                    ADD_FAILURE() << "no failure";
                } catch (const DatabaseError& e) {
                    EXPECT_TRUE(e.damaged()) << e.what();
                    EXPECT_NE(failure_text(e).toStdString().find("refused by test"), std::string::npos)
                        << e.what();
                }
            }
        }
        EXPECT_EQ(read_sounds(db), previous);
        RawConnection raw(db);
        if (end == End::refused) raw.exec("DROP TRIGGER refuse");
        EXPECT_EQ(raw.rows(SCHEMA_QUERY), SCHEMA);
        EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

// More rows than one of the sorts' runs holds: the indexes are merged from several runs and
// still give every row in key order.
TEST_F(IndexDatabase, IndexesBuiltFromSeveralSortRunsGiveTheRowsInKeyOrder) {
    ensure_database(db);
    std::vector<SoundEntry> rows;
    const QString long_folder = QString(200, QChar(u'f'));
    for (int i = 0; i < 60000; ++i) {
        const int key = (i * 7919) % 60000;  // not in key order
        const QString name = QStringLiteral("n%1").arg(key, 6, 10, QChar(u'0'));
        rows.push_back({name, "/" + long_folder + "/" + name + ".nki", long_folder});
    }
    replace_sounds(db, rows);
    RawConnection raw(db);
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::vector<std::string> names =
        raw.rows("SELECT name FROM sounds INDEXED BY idx_sounds_name WHERE name > ''");
    ASSERT_EQ(names.size(), rows.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "n000000");
    EXPECT_EQ(names.back(), "n059999");
    EXPECT_EQ(read_sounds(db), rows);
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// Rows go in several to a statement; a row the table refuses, wherever it stands (first, inside
// a full statement, in the rows left at the end), fails the replacement naming that row, and the
// previous rows stay.
TEST_F(IndexDatabase, ARefusedRowIsNamedWhereverItStands) {
    const std::vector<SoundEntry> previous = entries("old", 3);
    const std::vector<SoundEntry> rows = entries("new", 300);
    for (const int refused : {0, 63, 64, 100, 255, 256, 299}) {
        SCOPED_TRACE(refused);
        ensure_database(db);
        replace_sounds(db, previous);
        const QString name = QStringLiteral("new%1").arg(refused);
        {
            RawConnection raw(db);
            raw.exec(("CREATE TRIGGER refuse BEFORE INSERT ON sounds WHEN NEW.name = '" +
                      name.toStdString() + "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                         .c_str());
        }
        try {
            replace_sounds(db, rows);
            ADD_FAILURE() << "no failure";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.damaged());
            const std::string text = failure_text(e).toStdString();
            EXPECT_NE(text.find(rows[size_t(refused)].path.toStdString()), std::string::npos)
                << text;
            EXPECT_NE(text.find("refused by test"), std::string::npos) << text;
        }
        EXPECT_EQ(read_sounds(db), previous);
        RawConnection raw(db);
        raw.exec("DROP TRIGGER refuse");
    }
}

}  // namespace
}  // namespace tembrio
