#include "messages/settings_failure_messages.h"

#include "messages/index_failure_messages.h"

namespace tembrio {

QString file_failure_cause_text(FileFailureCause cause, const QString& value) {
    switch (cause) {
        case FileFailureCause::folder_missing:
            return QStringLiteral("所在文件夹") + quoted_path(value) + QStringLiteral("不存在");
        case FileFailureCause::read_only_disk:
            return QStringLiteral("磁盘是只读的");
        case FileFailureCause::disk_full:
            return QStringLiteral("磁盘空间不足");
        case FileFailureCause::system:
            return value;
        case FileFailureCause::unknown:
            return QStringLiteral("原因不明");
    }
    return {};
}

QString no_permission_text() { return QStringLiteral("没有权限"); }

QString folder_not_made_text(const QString& dir, const QString& reason) {
    return QStringLiteral("无法创建文件夹") + quoted_path(dir) + QStringLiteral("：") + reason;
}

QString file_in_folder_place_text(const QString& file) {
    return quoted_path(file) + QStringLiteral("是文件，不是文件夹");
}

QString folder_still_missing_text() { return QStringLiteral("创建后文件夹仍不存在"); }

QString invalid_json_value_text() { return QStringLiteral("无法写出无效的 JSON 值"); }

QString json_not_written_text(const QString& reason) {
    return QStringLiteral("无法写出 JSON：") + reason;
}

QString settings_file_busy_text(const QString& path, int seconds) {
    return QStringLiteral("无法写入") + quoted_path(path) +
           QStringLiteral("：另一个程序正在写入它，") + QString::number(seconds) +
           QStringLiteral(" 秒内未写完，请稍后再试");
}

QString lock_file_not_made_text(const QString& lock, const QString& reason) {
    return QStringLiteral("无法创建锁文件") + quoted_path(lock) + QStringLiteral("：") + reason;
}

QString file_not_written_text(const QString& path, const QString& reason) {
    return QStringLiteral("无法写入") + quoted_path(path) + QStringLiteral("：") + reason;
}

QString unreadable_not_kept_text(const QString& path, const QString& reason) {
    return QStringLiteral("无法保留读不出的") + quoted_path(path) + QStringLiteral("：") + reason;
}

QString file_not_replaced_text(const QString& tmp, const QString& path, const QString& reason) {
    return QStringLiteral("无法用") + quoted_path(tmp) + QStringLiteral("替换") + quoted_path(path) +
           QStringLiteral("：") + reason;
}

QString not_renamed_text(const QString& path, const QString& target) {
    return QStringLiteral("无法把") + quoted_path(path) + QStringLiteral("改名为") +
           quoted_path(target);
}

}  // namespace tembrio
