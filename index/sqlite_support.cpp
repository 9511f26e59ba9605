#include "index/sqlite_support.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "index/index_database.h"

namespace tembrio::sqlite {

namespace {

// Below this much room the database's own disk counts as the full one.
constexpr qint64 DATA_DISK_ROOM = 64 * 1024 * 1024;

// A full disk while the database's own disk has room: what filled up is the folder the engine
// keeps its temporary files in (the sort of an index build), on another disk. Its path, then;
// empty when the database's disk is the full one or cannot be told apart.
QString full_temporary_folder(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || *file == '\0') return {};
    const QStorageInfo data(QFileInfo(QString::fromUtf8(file)).absolutePath());
    // The engine's own choice on POSIX comes first; elsewhere, and after it, the system's.
    const QString chosen = qEnvironmentVariable("SQLITE_TMPDIR");
    const QString temp_folder = chosen.isEmpty() ? QDir::tempPath() : chosen;
    const QStorageInfo temp(temp_folder);
    if (!data.isValid() || !temp.isValid() || data.bytesAvailable() < DATA_DISK_ROOM) return {};
    if (data.rootPath() == temp.rootPath() && data.device() == temp.device()) return {};
    return QDir::toNativeSeparators(temp_folder);
}

}  // namespace

void fail(sqlite3* db, IndexStep step, const QString& path) {
    if (!db) throw DatabaseError(index_out_of_memory_failure(step, path));
    const int code = sqlite3_extended_errcode(db);
    SqliteCause cause = sqlite_cause_of(code);
    QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    if (cause == SqliteCause::disk_full) {
        if (const QString temp_folder = full_temporary_folder(db); !temp_folder.isEmpty()) {
            cause = SqliteCause::temp_folder_full;
            engine = temp_folder + QStringLiteral("；") + engine;
        }
    }
    throw DatabaseError(index_engine_failure(step, path, cause, engine),
                        classify_sqlite_failure(code));
}

void fail(sqlite3* db, MetadataStep step) {
    if (!db) throw DatabaseError(metadata_out_of_memory_failure(step));
    const int code = sqlite3_extended_errcode(db);
    throw DatabaseError(
        metadata_engine_failure(step, sqlite_cause_of(code), QString::fromUtf8(sqlite3_errmsg(db))),
        classify_sqlite_failure(code));
}

void fail(sqlite3* db, ListeningStep step) {
    if (!db) throw DatabaseError(listening_out_of_memory_failure(step));
    const int code = sqlite3_extended_errcode(db);
    throw DatabaseError(listening_engine_failure(step, sqlite_cause_of(code),
                                                 QString::fromUtf8(sqlite3_errmsg(db))),
                        classify_sqlite_failure(code));
}

void execute(sqlite3* db, const char* sql, IndexStep step) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, step);
}

void execute(sqlite3* db, const char* sql, MetadataStep step) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, step);
}

void execute(sqlite3* db, const char* sql, ListeningStep step) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, step);
}

namespace {

// False when the engine refuses `sql`; `raw` is then finalized and null.
bool prepare_raw(sqlite3* db, const char* sql, sqlite3_stmt*& raw) {
    raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK) return true;
    sqlite3_finalize(raw);
    raw = nullptr;
    return false;
}

}  // namespace

Statement prepare(sqlite3* db, const char* sql, IndexStep step) {
    sqlite3_stmt* raw;
    if (!prepare_raw(db, sql, raw)) fail(db, step);
    return Statement(raw);
}

Statement prepare(sqlite3* db, const char* sql, MetadataStep step) {
    sqlite3_stmt* raw;
    if (!prepare_raw(db, sql, raw)) fail(db, step);
    return Statement(raw);
}

Statement prepare(sqlite3* db, const char* sql, ListeningStep step) {
    sqlite3_stmt* raw;
    if (!prepare_raw(db, sql, raw)) fail(db, step);
    return Statement(raw);
}

Connection open_existing(const QString& db_path, int busy_timeout_ms) {
    if (db_path.isEmpty()) {
        throw DatabaseError(index_file_failure(IndexFileFault::no_file_name));
    }
    const QFileInfo info(db_path);
    if (!info.isFile()) {
        throw DatabaseError(index_file_failure(IndexFileFault::not_regular_file, db_path),
                            info.exists() ? DatabaseFailure::damaged : DatabaseFailure::other);
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db_path.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) fail(db.get(), IndexStep::open, db_path);
    sqlite3_busy_timeout(db.get(), busy_timeout_ms);
    int persist_wal = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
    return db;
}

bool has_table(sqlite3* db, const char* name) {
    const Statement s = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                IndexStep::read_structure);
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(db, IndexStep::read_structure);
    return false;
}

int bind_text(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                             SQLITE_TRANSIENT);
}

std::string_view column_text(sqlite3_stmt* statement, int column) {
    // sqlite3_column_text before sqlite3_column_bytes, so the length is that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

}  // namespace tembrio::sqlite
