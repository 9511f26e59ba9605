#include "index/sqlite_support.h"

#include <QByteArray>
#include <QDir>

#include "index/index_database.h"

namespace tembrio::sqlite {

void fail(sqlite3* db, const std::string& what) {
    if (!db) throw DatabaseError(what + "：内存不足");
    const int code = sqlite3_extended_errcode(db);
    const std::string engine = sqlite3_errmsg(db);
    const std::string cause = sqlite_failure_cause(code);
    throw DatabaseError(what + "：" + (cause.empty() ? engine : cause + "（" + engine + "）"),
                        classify_sqlite_failure(code));
}

std::string quoted(const QString& path) {
    return "“" + QDir::toNativeSeparators(path).toStdString() + "”";
}

void execute(sqlite3* db, const char* sql, const char* what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, what);
}

Statement prepare(sqlite3* db, const char* sql, const char* what) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(db, what);
    }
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
