// The metadata tables' failure texts: each step gives the user's text, and the failures the
// metadata store raises carry exactly the texts these functions make.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <functional>
#include <string>

#include "messages/failure_texts.h"
#include "index/index_database.h"
#include "index/metadata_store.h"
#include "messages/index_failure_messages.h"
#include "messages/metadata_failure_messages.h"
#include "tests/database/run_sql.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::run_sql;

TEST(MetadataFailureMessages, EachStepNamesWhatFailedAndWhichTable) {
    struct Case {
        MetadataStep step;
        QString text;
    };
    const Case cases[] = {
        {MetadataStep::read_instruments, "无法读取音色信息"},
        {MetadataStep::read_products, "无法读取音色库信息"},
        {MetadataStep::create_instruments_table, "无法创建表 instrument_metadata"},
        {MetadataStep::create_products_table, "无法创建表 library_products"},
        {MetadataStep::prepare_write_instruments, "无法准备写入音色信息"},
        {MetadataStep::prepare_remove_instruments, "无法准备删除音色信息"},
        {MetadataStep::prepare_write_products, "无法准备写入音色库信息"},
        {MetadataStep::prepare_remove_products, "无法准备删除音色库信息"},
        {MetadataStep::begin_write, "无法开始写入音色信息"},
        {MetadataStep::commit, "无法提交音色信息"},
        {MetadataStep::write_instruments, "无法写入音色信息"},
        {MetadataStep::remove_instruments, "无法删除音色信息"},
        {MetadataStep::write_products, "无法写入音色库信息"},
        {MetadataStep::remove_products, "无法删除音色库信息"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metadata_step_text(c.step), c.text) << int(c.step);
    }
}


// An index with both metadata tables, as the writer makes them.
void make_metadata_tables(const QString& db) {
    ensure_database(db);
    MetadataWriter writer(db);
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Each case makes a file (or none) at `db` and runs one operation that must fail.
struct RaisedCase {
    const char* name;
    std::function<void(const QString& db)> make;
    std::function<void(const QString& db)> operation;
    std::function<QString(const QString& db)> text;
    DatabaseFailure failure;
};

TEST(MetadataFailureMessages, TheMetadataStoreRaisesItsFailuresWithTheseTexts) {
    const auto read_rows = [](const QString& db) { read_metadata_rows(db); };
    const auto refusing = [](const char* trigger) {
        return [trigger](const QString& db) {
            make_metadata_tables(db);
            run_sql(db, trigger);
        };
    };
    const auto other_columns = [](const QString& db) {
        ensure_database(db);
        run_sql(db,
                "CREATE TABLE library_products (folder TEXT PRIMARY KEY);"
                "CREATE TABLE instrument_metadata (path TEXT PRIMARY KEY)");
    };
    const RaisedCase cases[] = {
        {"no file name", [](const QString&) {}, [](const QString&) { read_metadata_rows({}); },
         [](const QString&) { return index_file_fault_text(IndexFileFault::no_file_name); },
         DatabaseFailure::other},
        {"a folder", [](const QString& db) { ASSERT_TRUE(QDir().mkpath(db)); }, read_rows,
         [](const QString& db) {
             return index_file_fault_text(IndexFileFault::not_regular_file, db);
         },
         DatabaseFailure::damaged},
        {"no file", [](const QString&) {}, [](const QString& db) { MetadataWriter writer(db); },
         [](const QString& db) {
             return index_file_fault_text(IndexFileFault::not_regular_file, db);
         },
         DatabaseFailure::other},
        {"not a database",
         [](const QString& db) { write_file(db, QByteArray(4096, 'x')); }, read_rows,
         [](const QString&) {
             return sqlite_failure_text(index_step_text(IndexStep::read_structure),
                                        SqliteCause::none, "file is not a database");
         },
         DatabaseFailure::damaged},
        {"tables of other columns read", other_columns, read_rows,
         [](const QString&) {
             return sqlite_failure_text(metadata_step_text(MetadataStep::read_instruments),
                                        SqliteCause::none, "no such column: m.name");
         },
         DatabaseFailure::other},
        {"tables of other columns written", other_columns,
         [](const QString& db) { MetadataWriter writer(db); },
         [](const QString&) {
             return sqlite_failure_text(metadata_step_text(MetadataStep::prepare_write_instruments),
                                        SqliteCause::none,
                                        "table instrument_metadata has no column named file_size");
         },
         DatabaseFailure::other},
        {"a second batch begun",
         make_metadata_tables,
         [](const QString& db) {
             MetadataWriter writer(db);
             writer.begin();
             writer.begin();
         },
         [](const QString&) {
             return sqlite_failure_text(metadata_step_text(MetadataStep::begin_write),
                                        SqliteCause::none,
                                        "cannot start a transaction within a transaction");
         },
         DatabaseFailure::other},
        {"an instrument refused",
         refusing("CREATE TRIGGER refuse BEFORE INSERT ON instrument_metadata "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
         [](const QString& db) {
             MetadataWriter(db).put_instrument("/lib/Pads/Warm.nki", 1, 2, MetadataReading{},
                                               std::nullopt);
         },
         [](const QString&) {
             return sqlite_failure_text(metadata_step_text(MetadataStep::write_instruments),
                                        SqliteCause::none, "refused");
         },
         DatabaseFailure::other},
        {"a product's removal refused",
         refusing("INSERT INTO library_products VALUES ('/lib', '/lib/a.nicnt', 1, 2, 'A', 'B');"
                  "CREATE TRIGGER refuse BEFORE DELETE ON library_products "
                  "BEGIN SELECT RAISE(ABORT, 'kept'); END"),
         [](const QString& db) { MetadataWriter(db).remove_product("/lib"); },
         [](const QString&) {
             return sqlite_failure_text(metadata_step_text(MetadataStep::remove_products),
                                        SqliteCause::none, "kept");
         },
         DatabaseFailure::other},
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
            EXPECT_EQ(failure_text(e).toStdString(), c.text(db).toStdString()) << c.name;
            EXPECT_EQ(e.failure(), c.failure) << c.name;
        }
    }
}

}  // namespace
}  // namespace tembrio
