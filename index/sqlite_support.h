#pragma once

// The SQLite plumbing the index's own units share: owned connections and statements, and
// failures turned into DatabaseError with a Chinese text of what failed.

#include <sqlite3.h>

#include <QString>
#include <memory>
#include <string>
#include <string_view>

namespace tembrio::sqlite {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Throws DatabaseError: `what` says in Chinese what failed; SQLite's own reason follows as it
// comes, after what the user can do about it where the cause is one the user can act on.
[[noreturn]] void fail(sqlite3* db, const std::string& what);

// A path as the messages quote it, in the system's form.
std::string quoted(const QString& path);

// Runs one statement; a failure names `what`.
void execute(sqlite3* db, const char* sql, const char* what);
Statement prepare(sqlite3* db, const char* sql, const char* what);

// Binds a text in the database's UTF-8. Not as UTF-16: SQLite takes a U+FEFF at the start of
// UTF-16 text for a byte-order mark and drops it, so a name that starts with one would be
// stored without it.
int bind_text(sqlite3_stmt* statement, int index, const QString& text);

// A column's text as the database holds it (UTF-8, possibly invalid); empty for NULL.
std::string_view column_text(sqlite3_stmt* statement, int column);

}  // namespace tembrio::sqlite
