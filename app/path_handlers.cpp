// Scan folder list and library scan: the window's side. The rules live in index/library_scan.
#include <QLabel>
#include <QListWidget>
#include <exception>
#include <vector>

#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "settings/keep_aside.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

QStringList listed_folders(const QListWidget* list) {
    QStringList texts;
    texts.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) texts.append(list->item(row)->text());
    return texts;
}

}  // namespace

// Runs during construction: a scan folder file that is missing and cannot be written ends
// start-up (the exception leaves the constructor).
void Tembrio::load_paths() {
    ensure_scan_folder_file(PATH_FILE);
    const QStringList folders = read_scan_folders(PATH_FILE);
    path_list->clear();
    path_list->addItems(folders);
}

std::optional<QString> Tembrio::save_paths() {
    return write_scan_folders(PATH_FILE, listed_folders(path_list));
}

void Tembrio::add_path() {
    const QString folder =
        dialogs().get_existing_directory(this, FOLDER_CHOOSER_CAPTION, QString());
    if (folder.isEmpty()) return;
    QStringList folders = listed_folders(path_list);
    if (add_scan_folder(folders, folder) == ListChange::already_listed) {
        status_label->setText(MSG_PATH_EXISTS);
        return;
    }
    path_list->addItem(folder);
    std::optional<QString> kept;
    try {
        kept = save_paths();
    } catch (const std::exception& e) {
        // The item stays listed for this run; the file keeps the previous list.
        report_failure(SAVE_PATHS_FAILED_PREFIX, e);
        return;
    }
    status_label->setText(path_added_message(folder) + unreadable_kept_note(kept));
}

void Tembrio::remove_selected_path() {
    const int row = path_list->currentRow();
    if (row < 0) {
        status_label->setText(MSG_SELECT_PATH_FIRST);
        return;
    }
    const QString removed = path_list->item(row)->text();
    delete path_list->takeItem(row);
    std::optional<QString> kept;
    try {
        kept = save_paths();
    } catch (const std::exception& e) {
        report_failure(SAVE_PATHS_FAILED_PREFIX, e);
        return;
    }
    status_label->setText(path_removed_message(removed) + unreadable_kept_note(kept));
}

void Tembrio::scan_library() {
    const QStringList folders = listed_folders(path_list);
    if (folders.isEmpty()) {
        status_label->setText(MSG_ADD_PATH_FIRST);
        return;
    }
    qsizetype unindexable = 0;
    const std::vector<SoundEntry> found = scan_library_folders(folders, &unindexable);
    const QString note = unindexable_note(unindexable);
    if (found.empty()) {
        // The only box shown before its labels change.
        dialogs().warning(this, SCAN_RESULT_TITLE, SCAN_NOTHING_FOUND_BOX_TEXT);
        scan_status_label->setText(SCAN_STATUS_NOTHING_FOUND + note);
        status_label->setText(MSG_NOTHING_FOUND + note);
        return;
    }
    QString moved;
    try {
        moved = replace_sounds_rebuilding_damaged(DB, found);
    } catch (const std::exception& e) {
        // The previous rows remain; the scan status keeps its text.
        report_failure(WRITE_INDEX_FAILED_PREFIX, e);
        return;
    }
    const qsizetype count = qsizetype(found.size());
    scan_status_label->setText(scan_done_scan_status(count) + note);
    status_label->setText(scan_done_message(count) + note + damaged_index_moved_note(moved));
}

}  // namespace tembrio
