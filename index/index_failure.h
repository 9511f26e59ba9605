#pragma once

#include <QString>
#include <utility>

#include "common/failure.h"

// What the index library reports when it fails: the step it was taking and why, as kinds and
// values (common/failure.h); messages/index_failure_messages.h makes the texts.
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

// What the metadata tables (instrument_metadata and library_products) were doing. Opening the
// file and reading its structure are the index's own steps.
enum class MetadataStep {
    read_instruments,            // "无法读取音色信息"
    read_products,               // "无法读取音色库信息"
    create_instruments_table,    // "无法创建表 instrument_metadata"
    create_products_table,       // "无法创建表 library_products"
    prepare_write_instruments,   // "无法准备写入音色信息"
    prepare_remove_instruments,  // "无法准备删除音色信息"
    prepare_write_products,      // "无法准备写入音色库信息"
    prepare_remove_products,     // "无法准备删除音色库信息"
    begin_write,                 // "无法开始写入音色信息"
    commit,                      // "无法提交音色信息"
    write_instruments,           // "无法写入音色信息"
    remove_instruments,          // "无法删除音色信息"
    write_products,              // "无法写入音色库信息"
    remove_products,             // "无法删除音色库信息"
};

// The steps of the listening phase's table (listening/sound_store.h) whose failure the user is
// told of; each step's text says what failed.
enum class ListeningStep {
    read_sounds,    // "无法读取试听分析"
    create_tables,  // "无法创建表 sound_features"
    prepare_write,  // "无法准备写入试听分析"
    begin_write,    // "无法开始写入试听分析"
    commit,         // "无法提交试听分析"
    write,          // "无法写入试听分析"
    remove,         // "无法删除试听分析"
};

// The causes of an engine failure the user can act on.
enum class SqliteCause {
    none,           // no advice: the engine's own words alone
    busy,           // "另一个程序正在使用索引，请稍后再试"
    disk_full,      // "磁盘空间不足"
    // The temporary folder the engine sorts in is full, on another disk than the index's (the
    // engine's words then begin with that folder): "临时文件夹空间不足，索引所在的磁盘还有空间"
    temp_folder_full,
    read_only,      // "索引无法写入：磁盘是只读的，或没有写入权限"
    no_permission,  // "没有权限"
};

// The file at the index's place is no index this program can use, or has no name.
enum class IndexFileFault {
    no_file_name,      // "无法打开索引数据库：没有文件名"
    not_regular_file,  // "无法打开索引数据库“{path}”：它不是普通文件"
    sounds_not_table,  // "索引数据库“{path}”中的 sounds 是 {type}，不是索引表"
    columns_differ,    // "索引数据库“{path}”中的表 sounds 的列与索引表不同"
};

// The failures, as kinds with their values.
inline Failure index_engine_failure(IndexStep step, const QString& path, SqliteCause cause,
                                    const QString& engine) {
    return {Failure::Code::index_engine, int(step), int(cause), {path, engine}, {}};
}
inline Failure index_out_of_memory_failure(IndexStep step, const QString& path) {
    return {Failure::Code::index_out_of_memory, int(step), 0, {path}, {}};
}
inline Failure index_constraint_failure(IndexStep step, const QString& path,
                                        const QString& engine) {
    return {Failure::Code::index_constraint, int(step), 0, {path, engine}, {}};
}
inline Failure index_file_failure(IndexFileFault fault, const QString& path = {},
                                  const QString& type = {}) {
    return {Failure::Code::index_file_fault, int(fault), 0, {path, type}, {}};
}
inline Failure metadata_engine_failure(MetadataStep step, SqliteCause cause,
                                       const QString& engine) {
    return {Failure::Code::metadata_engine, int(step), int(cause), {engine}, {}};
}
inline Failure metadata_out_of_memory_failure(MetadataStep step) {
    return {Failure::Code::metadata_out_of_memory, int(step), 0, {}, {}};
}
inline Failure listening_engine_failure(ListeningStep step, SqliteCause cause,
                                        const QString& engine) {
    return {Failure::Code::listening_engine, int(step), int(cause), {engine}, {}};
}
inline Failure listening_out_of_memory_failure(ListeningStep step) {
    return {Failure::Code::listening_out_of_memory, int(step), 0, {}, {}};
}
inline Failure damaged_not_moved_failure(Failure reason) {
    return failure_with_reason({Failure::Code::damaged_not_moved, 0, 0, {}, {}}, std::move(reason));
}
inline Failure companion_not_moved_failure(const QString& companion, const QString& moved) {
    return {Failure::Code::companion_not_moved, 0, 0, {companion, moved}, {}};
}

}  // namespace tembrio
