#pragma once

#include <QString>

// The user's texts of the settings library's failures: a folder that cannot be made, a settings
// file that cannot be written, locked or replaced, a file that cannot be renamed aside. The
// settings library names the failure and its values; the texts are made here.
namespace tembrio {

// Why making or writing a file or folder failed, as the user can act on it.
enum class FileFailureCause {
    folder_missing,  // "所在文件夹“{folder}”不存在"
    read_only_disk,  // "磁盘是只读的"
    disk_full,       // "磁盘空间不足"
    system,          // the system's own words, as they come
    unknown,         // "原因不明": the system gave none
};
// `value` is the folder for folder_missing and the system's words for system.
QString file_failure_cause_text(FileFailureCause cause, const QString& value = {});
// "没有权限": the reason of a lock file that cannot be made for want of permission.
QString no_permission_text();

// "无法创建文件夹“{dir}”：{reason}".
QString folder_not_made_text(const QString& dir, const QString& reason);
// The reasons of that failure that are not a FileFailureCause: "“{file}”是文件，不是文件夹"
// (a file stands where a folder of the path should be) and "创建后文件夹仍不存在".
QString file_in_folder_place_text(const QString& file);
QString folder_still_missing_text();

// "无法写出无效的 JSON 值" and "无法写出 JSON：{reason}".
QString invalid_json_value_text();
QString json_not_written_text(const QString& reason);

// "无法写入“{path}”：另一个程序正在写入它，{seconds} 秒内未写完，请稍后再试".
QString settings_file_busy_text(const QString& path, int seconds);
// "无法创建锁文件“{lock}”：{reason}".
QString lock_file_not_made_text(const QString& lock, const QString& reason);
// "无法写入“{path}”：{reason}".
QString file_not_written_text(const QString& path, const QString& reason);
// "无法保留读不出的“{path}”：{reason}".
QString unreadable_not_kept_text(const QString& path, const QString& reason);
// "无法用“{tmp}”替换“{path}”：{reason}".
QString file_not_replaced_text(const QString& tmp, const QString& path, const QString& reason);
// "无法把“{path}”改名为“{target}”".
QString not_renamed_text(const QString& path, const QString& target);

}  // namespace tembrio
