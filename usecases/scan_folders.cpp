/*
 * Adds and removes scan folders in the list file and words the outcome as a report. Both
 * operations pass a callback to `edit`, which applies it to the file's list through
 * `edit_scan_folders` and turns an exception into a failed report. Afterwards
 * `report.edit.changed` decides between success and refusal, and a success status also carries the
 * note on an unreadable list file that was kept.
 */
#include "usecases/scan_folders.h"

#include <QFileInfo>
#include <exception>
#include <functional>

#include "common/path_style.h"
#include "index/library_scan.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/settings_messages.h"

namespace tembrio {

namespace {

FolderEditReport edit_report(FolderEditReport::Kind kind, const QString& status,
                             ExitClass exit_class) {
    FolderEditReport report;
    report.kind = kind;
    report.status = status;
    report.exit_class = exit_class;
    return report;
}

// Runs one edit of the list file; a failure becomes the report.
bool edit(const QString& path_file, const std::function<bool(QStringList&)>& change,
          FolderEditReport& report) {
    try {
        report.edit = edit_scan_folders(path_file, change);
        return true;
    } catch (const std::exception& e) {
        // The whole report is replaced, so `report.edit` is empty after a failure and the caller
        // must return before reading `changed`.
        report =
            edit_report(FolderEditReport::Kind::failed,
                        SAVE_PATHS_FAILED_PREFIX + failure_text(e), ExitClass::failure);
        return false;
    }
}

}  // namespace

FolderEditReport add_folder(const QString& path_file, const QString& folder, bool must_exist) {
    // Checked before the list file is touched, so a refused folder leaves the file alone.
    if (must_exist && !QFileInfo(folder).isDir()) {
        return edit_report(FolderEditReport::Kind::no_folder,
                           FOLDER_MISSING_PREFIX + native_path(folder), ExitClass::user);
    }
    FolderEditReport report;
    if (!edit(
            path_file,
            [&](QStringList& folders) {
                // The return value tells the edit whether the list changed; a folder already
                // listed gives false.
                return add_scan_folder(folders, folder) == ListChange::changed;
            },
            report)) {
        return report;
    }
    if (!report.edit.changed) {
        report.kind = FolderEditReport::Kind::already_listed;
        report.status = MSG_PATH_EXISTS;
        report.exit_class = ExitClass::user;
        return report;
    }
    report.status =
        path_added_message(native_path(folder)) + unreadable_kept_note(report.edit.kept);
    return report;
}

FolderEditReport remove_folder(const QString& path_file, const QString& folder,
                               const QString& other_form, bool gone_is_removed, PathStyle style) {
    FolderEditReport report;
    // Captured by reference: the callback may switch it to the listed form, which the status then
    // names.
    QString removed = folder;
    if (!edit(
            path_file,
            [&](QStringList& folders) {
                // Exact text is tried first, then `other_form`, then the keys. In Windows style,
                // "d:\lib" finds a listed "D:/Lib" only by its key.
                if (!folders.contains(removed) && !other_form.isEmpty()) removed = other_form;
                if (!folders.contains(removed)) {
                    // The folder listed in another form that adding would have refused it for.
                    const QString key = scan_folder_list_key(folder, style);
                    for (const QString& listed : folders) {
                        if (scan_folder_list_key(listed, style) == key) {
                            removed = listed;
                            break;
                        }
                    }
                }
                const bool changed = remove_scan_folder(folders, removed) == ListChange::changed;
                // With `gone_is_removed` true is returned even when nothing matched, so the
                // not_listed branch below is passed over.
                return changed || gone_is_removed;
            },
            report)) {
        return report;
    }
    if (!report.edit.changed) {
        report.kind = FolderEditReport::Kind::not_listed;
        report.status = FOLDER_NOT_LISTED_PREFIX + native_path(folder);
        report.exit_class = ExitClass::user;
        return report;
    }
    report.kind = FolderEditReport::Kind::removed;
    report.status =
        path_removed_message(native_path(removed)) + unreadable_kept_note(report.edit.kept);
    return report;
}

}  // namespace tembrio
