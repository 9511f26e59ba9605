#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tembrio::test {

// Runs SQL statements on a database file through a connection of its own, as another program
// would; a statement that fails fails the test.
inline void run_sql(const QString& db_path, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

}  // namespace tembrio::test
