#pragma once

#include <QString>

// The user's texts of the index database's failures. The index library names what it was doing
// and why it failed (kinds and values); the texts are made here. Only Qt Core below it, so that
// the index library can make a DatabaseError's text with it.
namespace tembrio {

// What the index was doing when it failed; `path` is the database file, or the row's path for
// write_row, where the text names one.
enum class IndexStep {
    read_structure,        // "无法读取索引数据库的结构"
    read_structure_of,     // "无法读取索引数据库“{path}”的结构"
    read_columns,          // "无法读取表 sounds 的列"
    read_columns_of,       // "无法读取索引数据库“{path}”中表 sounds 的列"
    open,                  // "无法打开索引数据库“{path}”"
    read_table,            // "无法读取表 sounds"
    create_table,          // "无法创建表 sounds"
    create_table_indexes,  // "无法创建表 sounds 的索引"
    begin_write,           // "无法开始写入索引"
    write,                 // "无法写入索引"
    clear_table,           // "无法清空表 sounds"
    prepare_write,         // "无法准备写入索引"
    write_row,             // "无法写入索引行“{path}”"
    commit,                // "无法提交索引"
};
QString index_step_text(IndexStep step, const QString& path = {});

// The causes of an engine failure the user can act on.
enum class SqliteCause {
    none,           // no advice: the engine's own words alone
    busy,           // "另一个程序正在使用索引，请稍后再试"
    disk_full,      // "磁盘空间不足"
    read_only,      // "索引无法写入：磁盘是只读的，或没有写入权限"
    no_permission,  // "没有权限"
};
QString sqlite_cause_text(SqliteCause cause);  // empty for none
// A full disk that is not the index's own: the temporary folder the engine sorts in, e.g.
// "无法创建表 sounds 的索引：临时文件夹空间不足：/tmp（索引所在的磁盘还有空间；…）".
QString sqlite_temp_full_text(const QString& what, const QString& temp_folder,
                              const QString& engine);

// "{what}：{cause}（{engine}）", or "{what}：{engine}" for SqliteCause::none.
QString sqlite_failure_text(const QString& what, SqliteCause cause, const QString& engine);
// "{what}：内存不足": the engine could not even make a connection.
QString sqlite_out_of_memory_text(const QString& what);
// "{what}：{engine}（表 sounds 的约束不允许写入）": the file's table refuses the rows.
QString sounds_constraint_text(const QString& what, const QString& engine);

// The file at the index's place is no index this program can use, or has no name.
enum class IndexFileFault {
    no_file_name,      // "无法打开索引数据库：没有文件名"
    not_regular_file,  // "无法打开索引数据库“{path}”：它不是普通文件"
    sounds_not_table,  // "索引数据库“{path}”中的 sounds 是 {type}，不是索引表"
    columns_differ,    // "索引数据库“{path}”中的表 sounds 的列与索引表不同"
};
QString index_file_fault_text(IndexFileFault fault, const QString& path = {},
                              const QString& type = {});

// "无法移开损坏的索引：{reason}".
QString damaged_index_not_moved_text(const QString& reason);
// "无法把“{companion}”移到“{moved}”旁边": a journal that cannot follow its damaged index.
QString companion_not_moved_text(const QString& companion, const QString& moved);

// A path as the failure texts quote it: "“{path}”" in the system's form.
QString quoted_path(const QString& path);

}  // namespace tembrio
