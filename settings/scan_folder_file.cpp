#include "settings/scan_folder_file.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <string>

#include "common/utf8.h"
#include "settings/settings.h"

namespace tembrio {

void ensure_scan_folder_file(const QString& path_file) {
    // A dangling link counts as nothing there, as for the reader.
    if (QFileInfo::exists(path_file)) return;
    // Looked at again under the lock: a list another writer saved meanwhile stays.
    const SettingsFileLock lock(path_file);
    if (!QFileInfo::exists(path_file)) safe_save_json(lock, nlohmann::json::array());
}

QStringList read_scan_folders(const QString& path_file) {
    const nlohmann::json value = safe_load_json(path_file, nlohmann::json::array());
    QStringList folders;
    if (!value.is_array()) return folders;
    for (const nlohmann::json& element : value) {
        if (!element.is_string()) continue;
        const std::string& text = element.get_ref<const std::string&>();
        folders.append(text_from_utf8(text));
    }
    return folders;
}

namespace {

nlohmann::json list_json(const QStringList& folders) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString& folder : folders) list.push_back(folder.toStdString());
    return list;
}

}  // namespace

std::optional<QString> write_scan_folders(const QString& path_file, const QStringList& folders) {
    return safe_save_json(path_file, list_json(folders));
}

ScanFolderEdit edit_scan_folders(const QString& path_file,
                                 const std::function<bool(QStringList&)>& change) {
    const SettingsFileLock lock(path_file);
    ScanFolderEdit edit;
    edit.folders = read_scan_folders(path_file);
    if (!change(edit.folders)) return edit;
    edit.kept = safe_save_json(lock, list_json(edit.folders));
    edit.changed = true;
    return edit;
}

}  // namespace tembrio
