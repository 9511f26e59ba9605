#pragma once

#include "common/path_style.h"

#include <QString>
#include <QStringList>

#include "settings/scan_folder_file.h"
#include "usecases/exit_class.h"

// Editing the list of scan folders as a use case: the change is made to the file (read and
// written under its lock, so a folder another program added meanwhile stays), and one report
// says how it went.
namespace tembrio {

struct FolderEditReport {
    enum class Kind { added, removed, already_listed, not_listed, no_folder, failed };
    Kind kind = Kind::added;
    // "已添加扫描路径：{folder}" (with the note of a list file kept aside), "该路径已存在", ...;
    // for a failure "保存扫描路径失败：{reason}".
    QString status;
    ExitClass exit_class = ExitClass::ok;
    ScanFolderEdit edit;  // the list the file now holds (empty after a failure)
};

// Adds `folder` (in the form the folder chooser gives) to the list in `path_file`. With
// `must_exist` (a folder typed, not chosen) one that is not there, or no folder, is refused.
FolderEditReport add_folder(const QString& path_file, const QString& folder, bool must_exist);

// Removes `folder` from the list in `path_file`; when the list does not hold that text, the
// form `other_form` (empty: none); failing both, the listed folder that adding would have
// refused it for (scan_folder_list_key in `style`: on Windows letter case and separators do
// not count). With `gone_is_removed` a folder the list no longer holds (another program removed
// it) counts as removed, so the list shown follows the file.
FolderEditReport remove_folder(const QString& path_file, const QString& folder,
                               const QString& other_form = {}, bool gone_is_removed = false,
                               PathStyle style = host_path_style());

}  // namespace tembrio
