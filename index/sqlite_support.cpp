#include "index/sqlite_support.h"

#include <QByteArray>
#include <QDir>

#include "index/index_database.h"

namespace tembrio::sqlite {

namespace {

}  // namespace

void fail(sqlite3* db, IndexStep step, const QString& path) {
    if (!db) throw DatabaseError(index_out_of_memory_failure(step, path));
    const int code = sqlite3_extended_errcode(db);
    throw DatabaseError(index_engine_failure(step, path, sqlite_cause_of(code),
                                             QString::fromUtf8(sqlite3_errmsg(db))),
                        classify_sqlite_failure(code));
}

void fail(sqlite3* db, MetadataStep step) {
    if (!db) throw DatabaseError(metadata_out_of_memory_failure(step));
    const int code = sqlite3_extended_errcode(db);
    throw DatabaseError(
        metadata_engine_failure(step, sqlite_cause_of(code), QString::fromUtf8(sqlite3_errmsg(db))),
        classify_sqlite_failure(code));
}

void execute(sqlite3* db, const char* sql, IndexStep step) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, step);
}

void execute(sqlite3* db, const char* sql, MetadataStep step) {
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
