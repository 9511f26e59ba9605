#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tembrio {

// The scan folder file (PATH_FILE): a JSON array of folder texts. Writing throws SettingsError;
// reading never fails: a missing, unreadable or invalid file, or one that holds no list, gives
// an empty list, and elements that are not texts are left out.
void ensure_scan_folder_file(const QString& path_file);  // writes [] when nothing is there
QStringList read_scan_folders(const QString& path_file);
// Gives the path an unreadable list file was kept at (see safe_save_json), if any.
std::optional<QString> write_scan_folders(const QString& path_file, const QStringList& folders);

}  // namespace tembrio
