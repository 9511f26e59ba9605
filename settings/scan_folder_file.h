#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tembrio {

// The scan folder file (PATH_FILE): a JSON array of folder texts. Writing throws SettingsError;
// reading never fails: a missing, unreadable or invalid file, or one that holds no list, gives
// an empty list, and elements that are not texts are left out.
void ensure_scan_folder_file(const QString& path_file);  // writes [] when nothing is there
QStringList read_scan_folders(const QString& path_file);
// Gives the path an unreadable list file was kept at (see safe_save_json), if any.
std::optional<QString> write_scan_folders(const QString& path_file, const QStringList& folders);

// One edit of the list: `change` is given the list as the file holds it, read under the file's
// lock, and says whether it changed it; a changed list is written before the lock is let go, so
// no other writer (another copy of the program, the command line) comes between the read and
// the write and nothing it added is lost. Throws SettingsError when the lock cannot be had or the
// list cannot be written; the file then keeps its previous list.
struct ScanFolderEdit {
    QStringList folders;          // the list the file now holds
    bool changed = false;         // `change` changed it, and it was written
    std::optional<QString> kept;  // where an unreadable list file was kept (see safe_save_json)
};
ScanFolderEdit edit_scan_folders(const QString& path_file,
                                 const std::function<bool(QStringList&)>& change);

}  // namespace tembrio
