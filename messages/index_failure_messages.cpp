#include "messages/index_failure_messages.h"

#include <QDir>

#include "index/index_database.h"

namespace tembrio {

QString quoted_path(const QString& path) {
    return QStringLiteral("“") + QDir::toNativeSeparators(path) + QStringLiteral("”");
}

QString index_step_text(IndexStep step, const QString& path) {
    switch (step) {
        case IndexStep::read_structure:
            return QStringLiteral("无法读取索引数据库的结构");
        case IndexStep::read_structure_of:
            return QStringLiteral("无法读取索引数据库%1的结构").arg(quoted_path(path));
        case IndexStep::read_columns:
            return QStringLiteral("无法读取表 sounds 的列");
        case IndexStep::read_columns_of:
            return QStringLiteral("无法读取索引数据库%1中表 sounds 的列").arg(quoted_path(path));
        case IndexStep::open:
            return QStringLiteral("无法打开索引数据库") + quoted_path(path);
        case IndexStep::read_table:
            return QStringLiteral("无法读取表 sounds");
        case IndexStep::create_table:
            return QStringLiteral("无法创建表 sounds");
        case IndexStep::create_table_indexes:
            return QStringLiteral("无法创建表 sounds 的索引");
        case IndexStep::begin_write:
            return QStringLiteral("无法开始写入索引");
        case IndexStep::write:
            return QStringLiteral("无法写入索引");
        case IndexStep::clear_table:
            return QStringLiteral("无法清空表 sounds");
        case IndexStep::prepare_write:
            return QStringLiteral("无法准备写入索引");
        case IndexStep::write_row:
            return QStringLiteral("无法写入索引行") + quoted_path(path);
        case IndexStep::commit:
            return QStringLiteral("无法提交索引");
    }
    return {};
}

QString sqlite_cause_text(SqliteCause cause) {
    switch (cause) {
        case SqliteCause::none:
            return {};
        case SqliteCause::busy:
            return QStringLiteral("另一个程序正在使用索引，请稍后再试");
        case SqliteCause::disk_full:
            return QStringLiteral("磁盘空间不足");
        case SqliteCause::temp_folder_full:
            return QStringLiteral("临时文件夹空间不足，索引所在的磁盘还有空间");
        case SqliteCause::read_only:
            return QStringLiteral("索引无法写入：磁盘是只读的，或没有写入权限");
        case SqliteCause::no_permission:
            return QStringLiteral("没有权限");
    }
    return {};
}

QString sqlite_failure_text(const QString& what, SqliteCause cause, const QString& engine) {
    const QString advice = sqlite_cause_text(cause);
    if (advice.isEmpty()) return what + QStringLiteral("：") + engine;
    return what + QStringLiteral("：") + advice + QStringLiteral("（") + engine +
           QStringLiteral("）");
}

QString sqlite_out_of_memory_text(const QString& what) {
    return what + QStringLiteral("：内存不足");
}

QString sounds_constraint_text(const QString& what, const QString& engine) {
    return what + QStringLiteral("：") + engine + QStringLiteral("（表 sounds 的约束不允许写入）");
}

QString index_file_fault_text(IndexFileFault fault, const QString& path, const QString& type) {
    switch (fault) {
        case IndexFileFault::no_file_name:
            return QStringLiteral("无法打开索引数据库：没有文件名");
        case IndexFileFault::not_regular_file:
            return QStringLiteral("无法打开索引数据库%1：它不是普通文件").arg(quoted_path(path));
        case IndexFileFault::sounds_not_table:
            return QStringLiteral("索引数据库") + quoted_path(path) + QStringLiteral("中的 sounds 是 ") +
                   type + QStringLiteral("，不是索引表");
        case IndexFileFault::columns_differ:
            return QStringLiteral("索引数据库%1中的表 sounds 的列与索引表不同").arg(quoted_path(path));
    }
    return {};
}

QString damaged_index_not_moved_text(const QString& reason) {
    return QStringLiteral("无法移开损坏的索引：") + reason;
}

QString companion_not_moved_text(const QString& companion, const QString& moved) {
    return QStringLiteral("无法把") + quoted_path(companion) + QStringLiteral("移到") +
           quoted_path(moved) + QStringLiteral("旁边");
}

std::string sqlite_failure_cause(int result_code) {
    return sqlite_cause_text(sqlite_cause_of(result_code)).toStdString();
}

}  // namespace tembrio
