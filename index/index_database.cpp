#include "index/index_database.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/utf8.h"
#include "index/sqlite_support.h"
#include "settings/keep_aside.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

using sqlite::bind_text;
using sqlite::column_text;
using sqlite::Connection;
using sqlite::execute;
using sqlite::fail;
using sqlite::prepare;
using sqlite::Statement;

constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS sounds (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT,\n"
    "    path TEXT,\n"
    "    library TEXT\n"
    ")";
constexpr const char* CREATE_NAME_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_sounds_name ON sounds(name)";
constexpr const char* CREATE_PATH_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_sounds_path ON sounds(path)";
constexpr const char* CREATE_LIBRARY_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_sounds_library ON sounds(library)";
constexpr const char* DROP_NAME_INDEX = "DROP INDEX IF EXISTS idx_sounds_name";
constexpr const char* DROP_PATH_INDEX = "DROP INDEX IF EXISTS idx_sounds_path";
constexpr const char* DROP_LIBRARY_INDEX = "DROP INDEX IF EXISTS idx_sounds_library";
// The settings of a replacement's connection (for it only), made before its transaction:
//  - the index builds at the end sort their keys in runs of 8 MiB (the page cache's size, by
//    which the engine sizes them) on up to four helper threads, merged from temporary files;
//    the engine uses no helper threads when its temporary storage is in memory;
//  - changed pages are held up to 64 MiB (negative: in KiB) before they are written out (with
//    128 MiB a scan of a million files peaked 50 to 110 MiB higher, and was no faster);
//  - pages freed by clearing the table are not overwritten with zeros one by one (each one
//    written and journaled); deleted content on pages written anyway still is ("FAST": the
//    engine's default is off, some builds make it on).
constexpr const char* REPLACE_SETTINGS[] = {
    "PRAGMA temp_store = FILE", "PRAGMA threads = 4", "PRAGMA cache_size = -8192",
    "PRAGMA cache_spill = -65536", "PRAGMA secure_delete = FAST"};
constexpr const char* DELETE_ALL = "DELETE FROM sounds";
constexpr const char* INSERT_ONE = "INSERT INTO sounds (name, path, library) VALUES (?, ?, ?)";
constexpr const char* SELECT_ALL = "SELECT name, path, library FROM sounds";
constexpr const char* SELECT_BY_PATH = "SELECT name, path, library FROM sounds WHERE path = ?";
constexpr const char* SELECT_BY_NAME = "SELECT name, path, library FROM sounds WHERE name = ?";

constexpr auto OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A new index file is made empty (an empty file is an empty database) and private before the
// engine opens it; the engine creates its journal with the database file's mode. A failure here
// is left to the engine's own open, which reports it.
void create_private_file(const QString& db_path) {
    QFile file(db_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OWNER_ONLY)) file.close();
}

// Table `sounds`, if there is one, must be a table whose columns are id (the primary key),
// name, path and library, in this order; names compare without letter case, as in SQL.
void check_index_shape(sqlite3* db, const QString& db_path) {
    const Statement kind =
        prepare(db, "SELECT type FROM sqlite_master WHERE name = 'sounds' COLLATE NOCASE",
                IndexStep::read_structure);
    const int rc = sqlite3_step(kind.get());
    if (rc == SQLITE_DONE) return;  // no table yet: ensure_database makes it
    if (rc != SQLITE_ROW) fail(db, IndexStep::read_structure_of, db_path);
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    if (!type || std::string_view(type) != "table") {
        throw DatabaseError(index_file_failure(IndexFileFault::sounds_not_table, db_path,
                                               QString::fromUtf8(type ? type : "null")),
                            DatabaseFailure::damaged);
    }
    const Statement columns = prepare(db, "PRAGMA table_info(sounds)", IndexStep::read_columns);
    static constexpr std::string_view EXPECTED[] = {"id", "name", "path", "library"};
    std::size_t count = 0;
    bool same = true;
    int step;
    while ((step = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1));
        const QString column = QString::fromUtf8(name ? name : "").toLower();
        const bool primary_key = sqlite3_column_int(columns.get(), 5) == 1;
        if (count >= std::size(EXPECTED) || column.toStdString() != EXPECTED[count] ||
            primary_key != (count == 0)) {
            same = false;
        }
        ++count;
    }
    if (step != SQLITE_DONE) fail(db, IndexStep::read_columns_of, db_path);
    if (!same || count != std::size(EXPECTED)) {
        throw DatabaseError(index_file_failure(IndexFileFault::columns_differ, db_path),
                            DatabaseFailure::damaged);
    }
}

Connection open_connection(const QString& db_path, int busy_timeout_ms) {
    // An empty name would make SQLite open a private temporary database.
    if (db_path.isEmpty()) {
        throw DatabaseError(index_file_failure(IndexFileFault::no_file_name));
    }
    const QFileInfo info(db_path);
    if (info.exists() && !info.isFile()) {
        throw DatabaseError(index_file_failure(IndexFileFault::not_regular_file, db_path),
                            DatabaseFailure::damaged);
    }
    if (!info.exists() && !info.isSymLink()) create_private_file(db_path);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(db_path.toUtf8().constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) fail(db.get(), IndexStep::open, db_path);
    sqlite3_busy_timeout(db.get(), busy_timeout_ms);
    // The engine deletes a write-ahead log when the last connection closes, even beside a file
    // that turned out to be no database: kept, it goes aside with the damaged file.
    int persist_wal = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
    check_index_shape(db.get(), db_path);
    return db;
}

QString to_qstring(std::string_view text) { return text_from_utf8(text); }

// Rolls back the open transaction unless it was committed.
class TransactionGuard {
public:
    explicit TransactionGuard(sqlite3* db) : db_(db) {}
    ~TransactionGuard() {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

private:
    sqlite3* db_;
};

}  // namespace

SqliteCause sqlite_cause_of(int result_code) {
    switch (result_code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return SqliteCause::busy;
        case SQLITE_FULL:
            return SqliteCause::disk_full;
        case SQLITE_READONLY:
            return SqliteCause::read_only;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return SqliteCause::no_permission;
        default:
            return SqliteCause::none;
    }
}

DatabaseFailure classify_sqlite_failure(int result_code) {
    switch (result_code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return DatabaseFailure::damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseFailure::busy;
        default:
            return DatabaseFailure::other;
    }
}

void ensure_database(const QString& db_path, int busy_timeout_ms) {
    const Connection db = open_connection(db_path, busy_timeout_ms);
    // An index made before new files were made private becomes private too; may fail.
    QFile::setPermissions(db_path, OWNER_ONLY);
    // Autocommit: each statement is committed as it completes.
    execute(db.get(), CREATE_TABLE, IndexStep::create_table);
    for (const char* sql : {CREATE_NAME_INDEX, CREATE_PATH_INDEX, CREATE_LIBRARY_INDEX}) {
        execute(db.get(), sql, IndexStep::create_table_indexes);
    }
}

namespace {

// Rows written between two looks at the cancel flag.
constexpr size_t CANCEL_CHECK_ROWS = 1024;

// A failure to clear the table or write a row. The rows of a scan break no rule of the index's
// own table, so a constraint that fails (a CHECK, NOT NULL, UNIQUE, a trigger that aborts) is
// one the file's table brings with it, and no retry will pass it: the file is damaged.
[[noreturn]] void fail_write(sqlite3* db, IndexStep step, const QString& path = {}) {
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_CONSTRAINT) {
        throw DatabaseError(
            index_constraint_failure(step, path, QString::fromUtf8(sqlite3_errmsg(db))),
            DatabaseFailure::damaged);
    }
    fail(db, step, path);
}

// One replacement of the whole table on a connection of its own: made, it has begun the
// transaction, dropped the three indexes and cleared the table; add() inserts rows in order;
// finish() builds the indexes again and commits. Building an index from all its rows at once is
// several times faster than keeping it up to date row by row. Destroyed unfinished, it rolls
// everything back, the drops included: readers see the old rows and indexes until the commit.
class TableReplacement {
public:
    TableReplacement(const QString& db_path, const std::atomic<bool>* cancel, int busy_timeout_ms)
        : cancel_(cancel), db_(open_connection(db_path, busy_timeout_ms)) {
        sqlite3* const db = db_.get();
        for (const char* sql : REPLACE_SETTINGS) execute(db, sql, IndexStep::begin_write);
        execute(db, "BEGIN", IndexStep::begin_write);
        guard_.emplace(db);
        for (const char* sql : {DROP_NAME_INDEX, DROP_PATH_INDEX, DROP_LIBRARY_INDEX}) {
            execute(db, sql, IndexStep::write);
        }
        if (sqlite3_exec(db, DELETE_ALL, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail_write(db, IndexStep::clear_table);
        }
        // A DELETE without a condition clears the table whole and counts the rows it held.
        rows_before_ = sqlite3_changes64(db);
        insert_ = prepare(db, INSERT_ONE, IndexStep::prepare_write);
    }

    // Inserts rows [begin, end) of `rows` after those added before. False when cancelled
    // (looked at every CANCEL_CHECK_ROWS rows or so); the replacement is then to be dropped.
    bool add(const FoundSounds& rows, size_t begin, size_t end) {
        while (begin != end) {
            if (written_ >= next_cancel_check_) {
                if (cancelled()) return false;
                next_cancel_check_ = written_ + CANCEL_CHECK_ROWS;
            }
            const size_t group = std::min(end - begin, ROWS_PER_INSERT);
            if (group == ROWS_PER_INSERT) {
                insert_group(rows, begin);
            } else {
                for (size_t i = 0; i < group; ++i) insert_one(rows, begin + i);
            }
            begin += group;
            written_ += group;
        }
        return true;
    }

    // What the table holds once committed.
    SoundsMark mark() const { return mark_; }

    // Builds the indexes and commits. False when cancelled first.
    bool finish() {
        insert_.reset();
        insert_group_.reset();
        sqlite3* const db = db_.get();
        // The last look: a cancel that came during the final batch still keeps the old rows.
        if (cancelled()) return false;
        for (const char* sql : {CREATE_NAME_INDEX, CREATE_PATH_INDEX, CREATE_LIBRARY_INDEX}) {
            if (cancelled()) return false;
            execute(db, sql, IndexStep::create_table_indexes);
        }
        mark_ = {qsizetype(written_), written_ == 0 ? 0 : sqlite3_last_insert_rowid(db)};
        execute(db, "COMMIT", IndexStep::commit);
        // A table that shrank to less than half leaves most of the file as free pages: give
        // them back. The new rows are committed already, so a vacuum that cannot run now (a
        // reader holds the file) changes nothing and is left for a later replacement.
        if (std::int64_t(written_) * 2 < rows_before_) {
            sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    bool cancelled() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }

    // Binds the texts of row `i` of `rows` to parameters `first`, `first` + 1 and `first` + 2 of
    // `statement`: the name and library from the rows' own bytes, the path made in `path`, one
    // of the buffers kept for the whole replacement. Both stay as they are until the statement
    // has run.
    static int bind_row(sqlite3_stmt* statement, int first, const FoundSounds& rows, size_t i,
                        std::string& path) {
        int rc = bind_view(statement, first, rows.name_utf8(i));
        rows.path_into(i, path);
        if (rc == SQLITE_OK) rc = bind_view(statement, first + 1, path);
        if (rc == SQLITE_OK) {
            rc = rows.library_is_null(i) ? sqlite3_bind_null(statement, first + 2)
                                         : bind_view(statement, first + 2, rows.library_utf8(i));
        }
        return rc;
    }

    // An empty text is bound from a pointer that is not null: a null one would bind NULL.
    static int bind_view(sqlite3_stmt* statement, int index, std::string_view text) {
        return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                                 int(text.size()), SQLITE_STATIC);
    }

    void insert_one(const FoundSounds& rows, size_t i) {
        sqlite3_stmt* const statement = insert_.get();
        int rc = bind_row(statement, 1, rows, i, buffers_[0]);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) fail_write(db_.get(), IndexStep::write_row, rows.path(i));
        sqlite3_reset(statement);
    }

    // ROWS_PER_INSERT rows in one statement: the statement's own work (the table's sequence
    // read and written back among it) is done once for all of them.
    void insert_group(const FoundSounds& rows, size_t begin) {
        sqlite3* const db = db_.get();
        if (!insert_group_)
            insert_group_ = prepare(db, insert_rows_sql().c_str(), IndexStep::prepare_write);
        sqlite3_stmt* const statement = insert_group_.get();
        int rc = SQLITE_OK;
        for (size_t i = 0; i < ROWS_PER_INSERT && rc == SQLITE_OK; ++i) {
            rc = bind_row(statement, int(3 * i + 1), rows, begin + i, buffers_[i]);
        }
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc == SQLITE_DONE) return;
        // A row the table refuses undoes the statement alone: the rows one by one name it. Any
        // other failure may have ended the transaction, and is reported at once.
        if ((rc & 0xff) == SQLITE_CONSTRAINT && !sqlite3_get_autocommit(db)) {
            for (size_t i = 0; i < ROWS_PER_INSERT; ++i) insert_one(rows, begin + i);
            return;
        }
        fail_write(db, IndexStep::write_row, rows.path(begin));
    }

    static std::string insert_rows_sql() {
        std::string sql = INSERT_ONE;
        for (size_t i = 1; i < ROWS_PER_INSERT; ++i) sql += ", (?, ?, ?)";
        return sql;
    }

    static constexpr size_t ROWS_PER_INSERT = 64;

    const std::atomic<bool>* cancel_;
    Connection db_;
    std::optional<TransactionGuard> guard_;  // rolls back unless committed, before the close
    Statement insert_;
    Statement insert_group_;
    std::vector<std::string> buffers_ = std::vector<std::string>(ROWS_PER_INSERT);  // paths
    size_t written_ = 0;
    SoundsMark mark_;
    size_t next_cancel_check_ = 0;
    std::int64_t rows_before_ = 0;
};

bool write_sounds(const QString& db_path, const FoundSounds& entries,
                  const std::atomic<bool>* cancel, int busy_timeout_ms,
                  SoundsMark* mark = nullptr) {
    TableReplacement replacement(db_path, cancel, busy_timeout_ms);
    const bool written = replacement.add(entries, 0, entries.size()) && replacement.finish();
    if (mark) *mark = replacement.mark();
    return written;
}

}  // namespace

struct StreamedReplacement::Shared {
    // Batches of rows waiting for the replacement's thread, at most.
    static constexpr size_t QUEUED_BATCHES = 16;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FoundSounds> queue;
    bool no_more_rows = false;  // finish(): the queue holds the last rows
    bool abandoned = false;
    bool stopped = false;  // the thread takes no more rows: failed, cancelled or done
    bool committed = false;
    SoundsMark mark;
    std::exception_ptr failure;
    std::thread thread;

    // Runs on the replacement's thread.
    void run(const QString& db_path, const std::atomic<bool>* cancel, int busy_timeout_ms) {
        bool written = false;
        std::exception_ptr caught;
        try {
            // Rolled back at the end of this block unless committed, before the others are told.
            TableReplacement replacement(db_path, cancel, busy_timeout_ms);
            written = feed(replacement);
            const std::lock_guard lock(mutex);
            mark = replacement.mark();
        } catch (...) {
            caught = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            stopped = true;
            committed = written;
            failure = caught;
            queue.clear();
        }
        changed.notify_all();
    }

    // Sets `flag` (no more rows, or abandoned) and waits for the thread to end.
    void end(bool Shared::*flag) {
        {
            const std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    // Inserts the batches as they come, then finishes; false when abandoned or cancelled.
    bool feed(TableReplacement& replacement) {
        while (true) {
            FoundSounds rows;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return abandoned || !queue.empty() || no_more_rows; });
                if (abandoned) return false;
                if (queue.empty()) break;
                rows = std::move(queue.front());
                queue.pop_front();
            }
            changed.notify_all();
            if (!replacement.add(rows, 0, rows.size())) return false;
        }
        return replacement.finish();
    }
};

StreamedReplacement::StreamedReplacement(const QString& db_path, const std::atomic<bool>* cancel,
                                         int busy_timeout_ms)
    : shared_(std::make_unique<Shared>()) {
    Shared* const shared = shared_.get();
    shared->thread = std::thread([shared, db_path, cancel, busy_timeout_ms] {
        shared->run(db_path, cancel, busy_timeout_ms);
    });
}

StreamedReplacement::~StreamedReplacement() { abandon(); }

void StreamedReplacement::add(FoundSounds rows) {
    if (rows.empty()) return;
    Shared& shared = *shared_;
    {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&] {
            return shared.stopped || shared.abandoned ||
                   shared.queue.size() < Shared::QUEUED_BATCHES;
        });
        if (shared.stopped || shared.abandoned || shared.no_more_rows) return;
        shared.queue.push_back(std::move(rows));
    }
    shared.changed.notify_all();
}

bool StreamedReplacement::finish() {
    Shared& shared = *shared_;
    shared.end(&Shared::no_more_rows);
    if (shared.failure) std::rethrow_exception(shared.failure);
    return shared.committed;
}

void StreamedReplacement::abandon() { shared_->end(&Shared::abandoned); }

SoundsMark StreamedReplacement::mark() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->mark;
}

void replace_sounds(const QString& db_path, const std::vector<SoundEntry>& entries,
                    int busy_timeout_ms) {
    write_sounds(db_path, FoundSounds(entries), nullptr, busy_timeout_ms);
}

bool replace_sounds(const QString& db_path, const std::vector<SoundEntry>& entries,
                    const std::atomic<bool>& cancel, int busy_timeout_ms) {
    return write_sounds(db_path, FoundSounds(entries), &cancel, busy_timeout_ms);
}

SoundsMark sounds_mark(const QString& db_path, int busy_timeout_ms) {
    const Connection db = open_connection(db_path, busy_timeout_ms);
    const Statement query = prepare(db.get(), "SELECT COUNT(*), COALESCE(MAX(id), 0) FROM sounds",
                                    IndexStep::read_table);
    if (sqlite3_step(query.get()) != SQLITE_ROW) fail(db.get(), IndexStep::read_table);
    return {qsizetype(sqlite3_column_int64(query.get(), 0)), sqlite3_column_int64(query.get(), 1)};
}

void visit_sound_rows(const QString& db_path, const std::function<void(const SoundRowView&)>& visit,
                      int busy_timeout_ms) {
    const Connection db = open_connection(db_path, busy_timeout_ms);
    const Statement select = prepare(db.get(), SELECT_ALL, IndexStep::read_table);
    sqlite3_stmt* const statement = select.get();
    SoundRowView row;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        row.name = column_text(statement, 0);
        row.path = column_text(statement, 1);
        row.library_is_null = sqlite3_column_type(statement, 2) == SQLITE_NULL;
        row.library = row.library_is_null ? std::string_view() : column_text(statement, 2);
        visit(row);
    }
    if (rc != SQLITE_DONE) fail(db.get(), IndexStep::read_table);
}

namespace {

// The rows for each of `values` of the one-parameter `query`, in the order given.
std::vector<SoundEntry> read_sounds_where(const QString& db_path, const char* query,
                                          const QStringList& values, int busy_timeout_ms) {
    std::vector<SoundEntry> entries;
    if (values.isEmpty()) return entries;
    const Connection db = open_connection(db_path, busy_timeout_ms);
    const Statement select = prepare(db.get(), query, IndexStep::read_table);
    sqlite3_stmt* const statement = select.get();
    for (const QString& value : values) {
        sqlite3_reset(statement);
        if (bind_text(statement, 1, value) != SQLITE_OK) fail(db.get(), IndexStep::read_table);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const bool library_is_null = sqlite3_column_type(statement, 2) == SQLITE_NULL;
            entries.push_back(
                {to_qstring(column_text(statement, 0)), to_qstring(column_text(statement, 1)),
                 library_is_null ? QString() : to_qstring(column_text(statement, 2))});
        }
        if (rc != SQLITE_DONE) fail(db.get(), IndexStep::read_table);
    }
    return entries;
}

}  // namespace

std::vector<SoundEntry> read_sounds_with_paths(const QString& db_path, const QStringList& paths,
                                               int busy_timeout_ms) {
    return read_sounds_where(db_path, SELECT_BY_PATH, paths, busy_timeout_ms);
}

std::vector<SoundEntry> read_sounds_with_names(const QString& db_path, const QStringList& names,
                                               int busy_timeout_ms) {
    return read_sounds_where(db_path, SELECT_BY_NAME, names, busy_timeout_ms);
}

qsizetype count_sounds(const QString& db_path, int busy_timeout_ms) {
    const Connection db = open_connection(db_path, busy_timeout_ms);
    const Statement count = prepare(db.get(), "SELECT COUNT(*) FROM sounds", IndexStep::read_table);
    if (sqlite3_step(count.get()) != SQLITE_ROW) fail(db.get(), IndexStep::read_table);
    return qsizetype(sqlite3_column_int64(count.get(), 0));
}

std::vector<SoundEntry> read_sounds(const QString& db_path, int busy_timeout_ms) {
    std::vector<SoundEntry> entries;
    visit_sound_rows(
        db_path,
        [&entries](const SoundRowView& row) {
            entries.push_back({to_qstring(row.name), to_qstring(row.path),
                               row.library_is_null ? QString() : to_qstring(row.library)});
        },
        busy_timeout_ms);
    return entries;
}

QString move_damaged_index_aside(const QString& db_path) {
    QString moved;
    try {
        moved = move_aside(db_path, QStringLiteral("damaged"));
    } catch (const SettingsError& e) {
        throw DatabaseError(damaged_not_moved_failure(e.what_failed()));
    }
    // Its journal belongs to it: left behind, the engine would roll it into the new index.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = db_path + QLatin1String(suffix);
        if (!QFileInfo::exists(companion)) continue;
        if (!QDir().rename(companion, moved + QLatin1String(suffix))) {
            throw DatabaseError(companion_not_moved_failure(companion, moved));
        }
    }
    return moved;
}

namespace {

RebuildOutcome rebuild(const QString& db_path, const FoundSounds& entries,
                       const std::atomic<bool>* cancel, int busy_timeout_ms) {
    RebuildOutcome outcome;
    try {
        outcome.written = write_sounds(db_path, entries, cancel, busy_timeout_ms, &outcome.mark);
        return outcome;
    } catch (const DatabaseError& e) {
        if (!e.damaged()) throw;
    }
    outcome.moved_damaged = move_damaged_index_aside(db_path);
    ensure_database(db_path, busy_timeout_ms);
    outcome.written = write_sounds(db_path, entries, cancel, busy_timeout_ms, &outcome.mark);
    return outcome;
}

}  // namespace

RebuildOutcome replace_sounds_rebuilding_damaged(const QString& db_path, const FoundSounds& entries,
                                                 const std::atomic<bool>* cancel,
                                                 int busy_timeout_ms) {
    return rebuild(db_path, entries, cancel, busy_timeout_ms);
}

RebuildOutcome replace_sounds_rebuilding_damaged(const QString& db_path,
                                                 const std::vector<SoundEntry>& entries,
                                                 const std::atomic<bool>& cancel,
                                                 int busy_timeout_ms) {
    return rebuild(db_path, FoundSounds(entries), &cancel, busy_timeout_ms);
}

QString replace_sounds_rebuilding_damaged(const QString& db_path,
                                          const std::vector<SoundEntry>& entries,
                                          int busy_timeout_ms) {
    return rebuild(db_path, FoundSounds(entries), nullptr, busy_timeout_ms).moved_damaged;
}

}  // namespace tembrio
