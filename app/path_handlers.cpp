// Scan folder list and library scan: the window's side. The rules live in index/library_scan.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "app/scan_runner.h"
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

ScanFolderEdit Tembrio::save_paths(const std::function<bool(QStringList&)>& change) {
    // The file, not the list shown, is what gets changed: a folder added meanwhile by another
    // copy of the program or the command line stays.
    ScanFolderEdit edit = edit_scan_folders(PATH_FILE, change);
    const int row = path_list->currentRow();
    path_list->clear();
    path_list->addItems(edit.folders);
    path_list->setCurrentRow(std::min(row, path_list->count() - 1));
    return edit;
}

void Tembrio::add_path() {
    if (scan_running()) return;  // the scan folders stay as the running scan took them
    const QString folder =
        dialogs().get_existing_directory(this, FOLDER_CHOOSER_CAPTION, QString());
    if (folder.isEmpty()) return;
    ScanFolderEdit edit;
    try {
        edit = save_paths([&folder](QStringList& folders) {
            return add_scan_folder(folders, folder) == ListChange::changed;
        });
    } catch (const std::exception& e) {
        // The item stays listed for this run; the file keeps the previous list.
        QStringList shown = listed_folders(path_list);
        if (add_scan_folder(shown, folder) == ListChange::changed) path_list->addItem(folder);
        report_failure(SAVE_PATHS_FAILED_PREFIX, e);
        return;
    }
    if (!edit.changed) {
        status_label->setText(MSG_PATH_EXISTS);
        return;
    }
    status_label->setText(path_added_message(folder) + unreadable_kept_note(edit.kept));
}

void Tembrio::remove_selected_path() {
    if (scan_running()) return;
    const int row = path_list->currentRow();
    if (row < 0) {
        status_label->setText(MSG_SELECT_PATH_FIRST);
        return;
    }
    const QString removed = path_list->item(row)->text();
    ScanFolderEdit edit;
    try {
        edit = save_paths([&removed](QStringList& folders) {
            remove_scan_folder(folders, removed);  // gone already: the file's list is shown
            return true;
        });
    } catch (const std::exception& e) {
        delete path_list->takeItem(row);
        report_failure(SAVE_PATHS_FAILED_PREFIX, e);
        return;
    }
    status_label->setText(path_removed_message(removed) + unreadable_kept_note(edit.kept));
}

void Tembrio::scan_library() {
    // While a scan runs, the same button cancels it.
    if (scan_running()) {
        scan_runner().cancel();
        return;
    }
    const QStringList folders = listed_folders(path_list);
    if (folders.isEmpty()) {
        status_label->setText(MSG_ADD_PATH_FIRST);
        return;
    }
    scan_status_before_scan_ = scan_status_label->text();
    status_before_scan_ = status_label->text();
    set_scan_running(true);
    status_label->setText(MSG_SCAN_RUNNING);
    scan_status_label->setText(scan_progress_scan_status({}));
    // The walk and the replacement run in the background; apply_scan_result reports.
    scan_runner().start(folders, DB);
}

}  // namespace tembrio
