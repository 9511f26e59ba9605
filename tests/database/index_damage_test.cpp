// Which failures of the index file count as damage, what a scan does with a damaged index (moves
// it aside, never deletes it, builds a new one) and that transient failures leave the file alone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "messages/failure_texts.h"
#include "index/index_database.h"
#include "messages/index_failure_messages.h"
#include "tests/database/run_sql.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::run_sql;


std::vector<SoundEntry> many_entries(int count) {
    std::vector<SoundEntry> entries;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Cello Sustain %1").arg(i);
        entries.push_back({name, "/lib/Cellos/" + name + ".nki", "Cellos"});
    }
    return entries;
}

const std::vector<SoundEntry> NEW_ENTRIES = {{"Taiko", "/lib/Drums/Taiko.nki", "Drums"}};

// Every file name in `dir` that a damaged index was moved to.
QStringList moved_names(const QString& dir) {
    return QDir(dir).entryList({"sounds.db.damaged-*"}, QDir::AllEntries | QDir::System);
}

struct DamageCase {
    const char* name;
    std::function<void(const QString& db)> make;
};

// The damaged kinds, each made as the user would meet it.
const std::vector<DamageCase>& damage_cases() {
    static const std::vector<DamageCase> cases = {
        {"truncated",
         [](const QString& db) {
             ensure_database(db);
             replace_sounds(db, many_entries(3000));
             ASSERT_TRUE(QFile::resize(db, QFileInfo(db).size() / 2));
         }},
        {"random bytes",
         [](const QString& db) {
             std::mt19937 random(12);
             QByteArray bytes(8192, '\0');
             for (char& b : bytes) b = char(random());
             test::write_file(db, bytes);
         }},
        {"sounds table of another shape",
         [](const QString& db) { run_sql(db, "CREATE TABLE sounds (title TEXT, file TEXT)"); }},
        {"sounds table with the columns in another order",
         [](const QString& db) {
             run_sql(db, "CREATE TABLE sounds (id INTEGER PRIMARY KEY, path TEXT, name TEXT, "
                     "library TEXT)");
         }},
        {"a view named sounds",
         [](const QString& db) {
             run_sql(db,
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, path TEXT, library TEXT);"
                 "CREATE VIEW sounds AS SELECT id, name, path, library FROM t");
         }},
        {"a folder", [](const QString& db) { ASSERT_TRUE(QDir().mkpath(db)); }},
    };
    return cases;
}

class IndexDamage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_folder_for_current_test();
        db_ = dir_ + "/sounds.db";
    }
    QString dir_;
    QString db_;
};

DatabaseFailure failure_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DatabaseError& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no DatabaseError";
    return DatabaseFailure::other;
}

TEST_F(IndexDamage, EveryDamagedKindIsReportedAsDamagedByEachOperation) {
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
        c.make(db_);
        EXPECT_EQ(failure_of([&] { ensure_database(db_); }), DatabaseFailure::damaged);
        EXPECT_EQ(failure_of([&] { read_sounds(db_); }), DatabaseFailure::damaged);
        EXPECT_EQ(failure_of([&] { replace_sounds(db_, NEW_ENTRIES); }),
                  DatabaseFailure::damaged);
        EXPECT_TRUE(moved_names(dir_).isEmpty());  // only a scan moves it
    }
}

TEST_F(IndexDamage, AScanMovesEachDamagedKindAsideWholeAndBuildsANewIndex) {
    const QRegularExpression moved_form(
        QRegularExpression::anchoredPattern(R"(sounds\.db\.damaged-\d{8}-\d{6})"));
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
        c.make(db_);
        const bool folder = QFileInfo(db_).isDir();
        const QByteArray before = folder ? QByteArray() : test::read_file(db_);

        const QString moved = replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES);

        EXPECT_EQ(QFileInfo(moved).absolutePath(), QFileInfo(dir_).absoluteFilePath());
        EXPECT_TRUE(moved_form.match(QFileInfo(moved).fileName()).hasMatch()) << moved.toStdString();
        EXPECT_EQ(moved_names(dir_), QStringList{QFileInfo(moved).fileName()});
        if (folder) {
            EXPECT_TRUE(QFileInfo(moved).isDir());
        } else {
            EXPECT_EQ(test::read_file(moved), before);  // kept byte for byte
        }
        EXPECT_EQ(read_sounds(db_), NEW_ENTRIES);
        ensure_database(db_);  // the new index is whole
    }
}

TEST_F(IndexDamage, AnEmptyFileAndAFileWithoutTheTableAreNoDamage) {
    test::write_file(db_, QByteArray());
    ensure_database(db_);
    EXPECT_TRUE(read_sounds(db_).empty());

    QFile::remove(db_);
    run_sql(db_, "CREATE TABLE other (x)");
    ensure_database(db_);
    EXPECT_EQ(replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES), QString());
    EXPECT_EQ(read_sounds(db_), NEW_ENTRIES);
    EXPECT_TRUE(moved_names(dir_).isEmpty());
}

// A table of the right columns whose own rules refuse every scan's rows: no retry passes them,
// so a scan treats the file as damaged instead of failing the same way forever.
TEST_F(IndexDamage, ATableThatRefusesTheRowsIsDamagedAndAScanReplacesIt) {
    const char* const shape =
        "CREATE TABLE sounds (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, path TEXT, "
        "library TEXT";
    struct Case {
        const char* why;
        std::string statements;
        std::vector<SoundEntry> rows;
    };
    const std::vector<Case> cases = {
        {"a CHECK that always fails", std::string(shape) + " CHECK (0))", NEW_ENTRIES},
        {"NOT NULL on a column the scan fills, with a CHECK on the name",
         std::string(shape) + " NOT NULL CHECK (length(name) > 99))", NEW_ENTRIES},
        {"UNIQUE library", std::string(shape) + " UNIQUE)", many_entries(2)},
        {"a trigger that aborts every insert",
         std::string(shape) + ");CREATE TRIGGER no_rows BEFORE INSERT ON sounds "
                              "BEGIN SELECT RAISE(ABORT, 'no rows'); END",
         NEW_ENTRIES},
        {"a trigger that aborts the clearing",
         std::string(shape) + ");INSERT INTO sounds (name, path, library) VALUES "
                              "('Old', '/old.nki', 'Old');CREATE TRIGGER keep BEFORE DELETE ON "
                              "sounds BEGIN SELECT RAISE(ABORT, 'keep'); END",
         NEW_ENTRIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
        run_sql(db_, c.statements.c_str());
        ensure_database(db_);  // the shape itself is an index's
        const std::vector<SoundEntry> before = read_sounds(db_);
        EXPECT_EQ(failure_of([&] { replace_sounds(db_, c.rows); }), DatabaseFailure::damaged);
        EXPECT_EQ(read_sounds(db_), before);
        EXPECT_TRUE(moved_names(dir_).isEmpty());

        const QString moved = replace_sounds_rebuilding_damaged(db_, c.rows);
        EXPECT_EQ(moved_names(dir_), QStringList{QFileInfo(moved).fileName()});
        EXPECT_EQ(read_sounds(moved), before);  // kept as it was
        EXPECT_EQ(read_sounds(db_), c.rows);
        EXPECT_EQ(replace_sounds_rebuilding_damaged(db_, c.rows), QString());  // and stays sound
    }
}

// (A rollback journal the engine can read is rolled back into the file when it is opened; a
// write-ahead log stays beside a file that is no database, and must not be taken for the log of
// the new index.)
TEST_F(IndexDamage, ItsWriteAheadLogGoesAsideWithTheDamagedFile) {
    test::write_file(db_, QByteArray(4096, 'x'));
    test::write_file(db_ + "-wal", QByteArray("log of the damaged file"));
    const QString moved = replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES);
    EXPECT_EQ(test::read_file(moved + "-wal"), QByteArray("log of the damaged file"));
    EXPECT_FALSE(QFileInfo::exists(db_ + "-wal"));
    EXPECT_EQ(read_sounds(db_), NEW_ENTRIES);
}

TEST_F(IndexDamage, TwoMovesGiveTwoNamesAndKeepBoth) {
    test::write_file(db_, QByteArray(4096, 'a'));
    const QString first = replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES);
    QFile::remove(db_);
    test::write_file(db_, QByteArray(4096, 'b'));
    const QString second = replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES);
    EXPECT_NE(first, second);
    EXPECT_EQ(test::read_file(first), QByteArray(4096, 'a'));
    EXPECT_EQ(test::read_file(second), QByteArray(4096, 'b'));
}

// A lock held by another process is transient: reported as busy, the file is not moved.
TEST_F(IndexDamage, ALockHeldByAnotherProcessIsBusyAndNeverMovesTheFile) {
    ensure_database(db_);
    replace_sounds(db_, many_entries(3));
    const QByteArray before = test::read_file(db_);
    test::LockHolder lock(db_);
    ASSERT_TRUE(lock.locked()) << lock.error().toStdString();

    EXPECT_EQ(failure_of([&] { ensure_database(db_, 0); }), DatabaseFailure::busy);
    EXPECT_EQ(failure_of([&] { read_sounds(db_, 0); }), DatabaseFailure::busy);
    EXPECT_EQ(failure_of([&] { replace_sounds_rebuilding_damaged(db_, NEW_ENTRIES, 0); }),
              DatabaseFailure::busy);
    EXPECT_TRUE(moved_names(dir_).isEmpty());
    ASSERT_TRUE(lock.release());
    EXPECT_EQ(test::read_file(db_), before);
    EXPECT_EQ(read_sounds(db_), many_entries(3));
}

TEST_F(IndexDamage, CountingTellsTheRowsOrFailsAsAReadDoes) {
    ensure_database(db_);
    EXPECT_EQ(count_sounds(db_), 0);
    replace_sounds(db_, many_entries(811));
    EXPECT_EQ(count_sounds(db_), 811);
    {
        test::LockHolder lock(db_);
        ASSERT_TRUE(lock.locked()) << lock.error().toStdString();
        EXPECT_EQ(failure_of([&] { count_sounds(db_, 0); }), DatabaseFailure::busy);
    }
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
        c.make(db_);
        EXPECT_EQ(failure_of([&] { count_sounds(db_); }), DatabaseFailure::damaged);
    }
}

#ifndef _WIN32
// A write that fails for want of space (here: the process's file size limit, which fails the
// write as a full disk does) is transient: the previous rows stay and nothing is moved.
TEST_F(IndexDamage, AFullDiskIsNoDamage) {
    ensure_database(db_);
    replace_sounds(db_, many_entries(3));
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = rlim_t(QFileInfo(db_).size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const DatabaseFailure failure =
        failure_of([&] { replace_sounds_rebuilding_damaged(db_, many_entries(5000)); });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(failure, DatabaseFailure::other);
    EXPECT_TRUE(moved_names(dir_).isEmpty());
    EXPECT_EQ(read_sounds(db_), many_entries(3));
}
#endif

TEST(DatabaseFailureKinds, ResultCodesAreClassifiedByTheirPrimaryCode) {
    struct Case {
        int code;
        DatabaseFailure failure;
    };
    const Case cases[] = {
        {SQLITE_CORRUPT, DatabaseFailure::damaged},
        {SQLITE_CORRUPT_INDEX, DatabaseFailure::damaged},
        {SQLITE_NOTADB, DatabaseFailure::damaged},
        {SQLITE_BUSY, DatabaseFailure::busy},
        {SQLITE_BUSY_SNAPSHOT, DatabaseFailure::busy},
        {SQLITE_LOCKED, DatabaseFailure::busy},
        {SQLITE_CANTOPEN, DatabaseFailure::other},  // no access, missing folder
        {SQLITE_PERM, DatabaseFailure::other},
        {SQLITE_READONLY, DatabaseFailure::other},
        {SQLITE_FULL, DatabaseFailure::other},
        {SQLITE_IOERR_WRITE, DatabaseFailure::other},
        {SQLITE_NOMEM, DatabaseFailure::other},
        {SQLITE_ERROR, DatabaseFailure::other},  // a missing table, among others
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_sqlite_failure(c.code), c.failure) << sqlite3_errstr(c.code);
    }
}

TEST(DatabaseFailureKinds, CausesTheUserCanActOnAreNamed) {
    struct Case {
        int code;
        std::string cause;
    };
    const Case cases[] = {
        {SQLITE_BUSY, "另一个程序正在使用索引，请稍后再试"},
        {SQLITE_BUSY_TIMEOUT, "另一个程序正在使用索引，请稍后再试"},
        {SQLITE_LOCKED, "另一个程序正在使用索引，请稍后再试"},
        {SQLITE_FULL, "磁盘空间不足"},
        {SQLITE_READONLY, "索引无法写入：磁盘是只读的，或没有写入权限"},
        {SQLITE_READONLY_DBMOVED, "索引无法写入：磁盘是只读的，或没有写入权限"},
        {SQLITE_PERM, "没有权限"},
        {SQLITE_CORRUPT, ""},  // the engine's own text says it
        {SQLITE_IOERR_WRITE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlite_failure_cause(c.code), c.cause) << sqlite3_errstr(c.code);
    }
}

// The text of a failure under a lock says what to do, and keeps the engine's own words.
TEST_F(IndexDamage, ALockHeldByAnotherProcessIsNamedInTheFailure) {
    ensure_database(db_);
    test::LockHolder lock(db_);
    ASSERT_TRUE(lock.locked()) << lock.error().toStdString();
    try {
        read_sounds(db_, 0);
        ADD_FAILURE() << "no failure";
    } catch (const DatabaseError& e) {
        const std::string what = failure_text(e).toStdString();
        EXPECT_NE(what.find("另一个程序正在使用索引，请稍后再试"), std::string::npos) << what;
        EXPECT_NE(what.find("database is locked"), std::string::npos) << what;
    }
    ASSERT_TRUE(lock.release());
}

#ifndef _WIN32
mode_t mode_of(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

TEST_F(IndexDamage, TheIndexAndItsJournalAreForTheOwnerOnly) {
    const mode_t saved_mask = ::umask(022);
    ensure_database(db_);
    EXPECT_EQ(mode_of(db_), mode_t(0600));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN; INSERT INTO sounds (name) VALUES ('x');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(mode_of(db_ + "-journal"), mode_t(0600));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // An index made before, readable by all, becomes private at the next start.
    ASSERT_EQ(::chmod(QFile::encodeName(db_).constData(), 0644), 0);
    ensure_database(db_);
    EXPECT_EQ(mode_of(db_), mode_t(0600));
    ::umask(saved_mask);
}
#endif

}  // namespace
}  // namespace tembrio
