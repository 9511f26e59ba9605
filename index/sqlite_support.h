#pragma once

// The SQLite plumbing the index's own units share: owned connections and statements, and
// failures turned into DatabaseError with the kind of what failed (index/index_failure.h).

#include <sqlite3.h>

#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "index/index_failure.h"

namespace tembrio::sqlite {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Throws DatabaseError: `step` (on `path` where the step names one) is what failed; SQLite's
// own words come with it, and the cause where it is one the user can act on.
[[noreturn]] void fail(sqlite3* db, IndexStep step, const QString& path = {});
[[noreturn]] void fail(sqlite3* db, MetadataStep step);
[[noreturn]] void fail(sqlite3* db, ListeningStep step);

// Runs one statement; a failure names `step`.
void execute(sqlite3* db, const char* sql, IndexStep step);
void execute(sqlite3* db, const char* sql, MetadataStep step);
void execute(sqlite3* db, const char* sql, ListeningStep step);
Statement prepare(sqlite3* db, const char* sql, IndexStep step);
Statement prepare(sqlite3* db, const char* sql, MetadataStep step);
Statement prepare(sqlite3* db, const char* sql, ListeningStep step);

// Opens the index file at `db_path` for reading and writing with `busy_timeout_ms`; the file is
// made by ensure_database, a missing one is not created here. Throws DatabaseError.
Connection open_existing(const QString& db_path, int busy_timeout_ms);

// Whether the database holds a table of this name.
bool has_table(sqlite3* db, const char* name);

// Binds a text in the database's UTF-8. Not as UTF-16: SQLite takes a U+FEFF at the start of
// UTF-16 text for a byte-order mark and drops it, so a name that starts with one would be
// stored without it.
int bind_text(sqlite3_stmt* statement, int index, const QString& text);

// A column's text as the database holds it (UTF-8, possibly invalid); empty for NULL.
std::string_view column_text(sqlite3_stmt* statement, int column);

}  // namespace tembrio::sqlite
