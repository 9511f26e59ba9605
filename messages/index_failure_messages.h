#pragma once

#include <QString>
#include <string>

#include "index/index_failure.h"

// The user's texts of the index database's failures. The index library names what it was doing
// and why it failed (kinds and values, index/index_failure.h); the texts are made here.
namespace tembrio {

QString index_step_text(IndexStep step, const QString& path = {});

QString sqlite_cause_text(SqliteCause cause);  // empty for none
// The user's text of the cause an SQLite result code (primary or extended) stands for
// (sqlite_cause_of); empty for the others. A failure's text gives it before the engine's words.
std::string sqlite_failure_cause(int result_code);

// "{what}：{cause}（{engine}）", or "{what}：{engine}" for SqliteCause::none.
QString sqlite_failure_text(const QString& what, SqliteCause cause, const QString& engine);
// "{what}：内存不足": the engine could not even make a connection.
QString sqlite_out_of_memory_text(const QString& what);
// "{what}：{engine}（表 sounds 的约束不允许写入）": the file's table refuses the rows.
QString sounds_constraint_text(const QString& what, const QString& engine);

QString index_file_fault_text(IndexFileFault fault, const QString& path = {},
                              const QString& type = {});

// "无法移开损坏的索引：{reason}".
QString damaged_index_not_moved_text(const QString& reason);
// "无法把“{companion}”移到“{moved}”旁边": a journal that cannot follow its damaged index.
QString companion_not_moved_text(const QString& companion, const QString& moved);

// A path as the failure texts quote it: "“{path}”" in the system's form.
QString quoted_path(const QString& path);

}  // namespace tembrio
