// The index's failure texts: each kind and its values give the user's text, and the failures the
// index database raises carry exactly those texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "messages/failure_texts.h"
#include "index/index_database.h"
#include "messages/index_failure_messages.h"
#include "tests/database/run_sql.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::run_sql;

TEST(IndexFailureMessages, EachStepNamesWhatFailedWithItsPathWhereItHasOne) {
    // Paths in the Windows form: the texts show paths in the system's form, which leaves them
    // as they are on every system.
    struct Case {
        IndexStep step;
        QString path;
        QString text;
    };
    const Case cases[] = {
        {IndexStep::read_structure, {}, "无法读取索引数据库的结构"},
        {IndexStep::read_structure_of, "D:\\d\\sounds.db", "无法读取索引数据库“D:\\d\\sounds.db”的结构"},
        {IndexStep::read_columns, {}, "无法读取表 sounds 的列"},
        {IndexStep::read_columns_of, "D:\\d\\a%1.db", "无法读取索引数据库“D:\\d\\a%1.db”中表 sounds 的列"},
        {IndexStep::open, "D:\\d\\sounds.db", "无法打开索引数据库“D:\\d\\sounds.db”"},
        {IndexStep::read_table, {}, "无法读取表 sounds"},
        {IndexStep::create_table, {}, "无法创建表 sounds"},
        {IndexStep::create_table_indexes, {}, "无法创建表 sounds 的索引"},
        {IndexStep::begin_write, {}, "无法开始写入索引"},
        {IndexStep::write, {}, "无法写入索引"},
        {IndexStep::clear_table, {}, "无法清空表 sounds"},
        {IndexStep::prepare_write, {}, "无法准备写入索引"},
        {IndexStep::write_row, "D:\\lib\\Pads\\Warm.nki", "无法写入索引行“D:\\lib\\Pads\\Warm.nki”"},
        {IndexStep::commit, {}, "无法提交索引"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_step_text(c.step, c.path), c.text) << int(c.step);
    }
}

TEST(IndexFailureMessages, TheEngineWordsFollowTheAdviceInBracketsOrStandAlone) {
    // Paths in the Windows form: the texts show paths in the system's form, which leaves them
    // as they are on every system.
    const QString what = index_step_text(IndexStep::read_table);
    EXPECT_EQ(sqlite_failure_text(what, SqliteCause::busy, "database is locked"),
              "无法读取表 sounds：另一个程序正在使用索引，请稍后再试（database is locked）");
    EXPECT_EQ(sqlite_failure_text(what, SqliteCause::none, "disk I/O error"),
              "无法读取表 sounds：disk I/O error");
    EXPECT_EQ(sqlite_out_of_memory_text(what), "无法读取表 sounds：内存不足");
    EXPECT_EQ(sounds_constraint_text(what, "CHECK constraint failed"),
              "无法读取表 sounds：CHECK constraint failed（表 sounds 的约束不允许写入）");
    EXPECT_EQ(damaged_index_not_moved_text("磁盘是只读的"), "无法移开损坏的索引：磁盘是只读的");
    EXPECT_EQ(companion_not_moved_text("D:\\d\\sounds.db-wal", "D:\\d\\sounds.db.damaged-1"),
              "无法把“D:\\d\\sounds.db-wal”移到“D:\\d\\sounds.db.damaged-1”旁边");
    EXPECT_TRUE(sqlite_cause_text(SqliteCause::none).isEmpty());
}


// Each case makes a file (or none) at `db` and runs one operation that must fail.
struct RaisedCase {
    const char* name;
    std::function<void(const QString& db)> make;
    std::function<void(const QString& db)> operation;
    std::function<QString(const QString& db)> text;
    DatabaseFailure failure;
};

TEST(IndexFailureMessages, TheIndexRaisesItsFailuresWithTheseTexts) {
    const std::vector<SoundEntry> rows = {{"Warm", "/lib/Pads/Warm.nki", "Pads"}};
    const auto read = [](const QString& db) { read_sounds(db); };
    const RaisedCase cases[] = {
        {"no file name", [](const QString&) {}, [](const QString&) { read_sounds(QString()); },
         [](const QString&) { return index_file_fault_text(IndexFileFault::no_file_name); },
         DatabaseFailure::other},
        {"a folder", [](const QString& db) { ASSERT_TRUE(QDir().mkpath(db)); }, read,
         [](const QString& db) {
             return index_file_fault_text(IndexFileFault::not_regular_file, db);
         },
         DatabaseFailure::damaged},
        {"a view", [](const QString& db) { run_sql(db, "CREATE VIEW sounds AS SELECT 1 AS id"); },
         read,
         [](const QString& db) {
             return index_file_fault_text(IndexFileFault::sounds_not_table, db, "view");
         },
         DatabaseFailure::damaged},
        {"other columns",
         [](const QString& db) { run_sql(db, "CREATE TABLE sounds (id INTEGER PRIMARY KEY, x)"); },
         read,
         [](const QString& db) { return index_file_fault_text(IndexFileFault::columns_differ, db); },
         DatabaseFailure::damaged},
        {"a missing table", [](const QString& db) { run_sql(db, "CREATE TABLE other (x)"); },
         [](const QString& db) { count_sounds(db); },
         [](const QString&) {
             return sqlite_failure_text(index_step_text(IndexStep::read_table), SqliteCause::none,
                                        "no such table: sounds");
         },
         DatabaseFailure::other},
        {"a refusing trigger",
         [](const QString& db) {
             ensure_database(db);
             run_sql(db,
                     "CREATE TRIGGER refuse BEFORE INSERT ON sounds "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         [&rows](const QString& db) { replace_sounds(db, rows); },
         [](const QString&) {
             return sounds_constraint_text(
                 index_step_text(IndexStep::write_row, "/lib/Pads/Warm.nki"), "refused");
         },
         DatabaseFailure::damaged},
    };
    const QString folder = test::fresh_folder_for_current_test();
    int n = 0;
    for (const RaisedCase& c : cases) {
        const QString db = folder + QStringLiteral("/case%1.db").arg(++n);
        c.make(db);
        try {
            c.operation(db);
            ADD_FAILURE() << c.name << ": no DatabaseError";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(failure_text(e), c.text(db)) << c.name;
            EXPECT_EQ(e.failure(), c.failure) << c.name;
        }
    }
}

}  // namespace
}  // namespace tembrio
