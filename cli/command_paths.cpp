// tembrio-cli paths / add-path / remove-path / scan: the scan folder list and the library scan,
// with the window's rules and messages.
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/scan_metadata.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "index/scan_flow.h"
#include "messages/messages.h"
#include "messages/settings_messages.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

// Parses the words of a command that takes exactly `operand_count` operands.
bool take_operands(const QStringList& words, qsizetype operand_count, const QString& usage,
                   QStringList& operands, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return false;
    if (args.operands.size() != operand_count) {
        usage_error(io, usage);
        return false;
    }
    operands = args.operands;
    return true;
}

// The form the window's folder chooser gives: absolute, cleaned, "/" as separator.
QString chosen_folder_form(const QString& dir) {
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

// Runs one edit of the list file (read and write under its lock); nullopt after reporting a
// failure.
std::optional<ScanFolderEdit> edit_or_fail(const std::function<bool(QStringList&)>& change,
                                           Console& io) {
    try {
        return edit_scan_folders(PATH_FILE, change);
    } catch (const std::exception& e) {
        io.err(SAVE_PATHS_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

const QString PATHS_USAGE = QStringLiteral("paths");
const QString ADD_USAGE = QStringLiteral("add-path DIR");
const QString REMOVE_USAGE = QStringLiteral("remove-path DIR");
const QString SCAN_USAGE = QStringLiteral("scan");

int run_paths(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 0, PATHS_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    for (const QString& folder : read_scan_folders(PATH_FILE)) {
        io.out(terminal_text(native_path(folder)));
    }
    return STATUS_OK;
}

int run_add_path(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 1, ADD_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    // Like the folder chooser, only an existing folder can be chosen.
    if (!QFileInfo(operands[0]).isDir()) {
        io.out(QStringLiteral("文件夹不存在：") + terminal_text(native_path(operands[0])));
        return STATUS_USER;
    }
    const QString folder = chosen_folder_form(operands[0]);
    const auto edit = edit_or_fail(
        [&](QStringList& folders) {
            return add_scan_folder(folders, folder) == ListChange::changed;
        },
        io);
    if (!edit) return STATUS_FAILURE;
    if (!edit->changed) {
        io.out(MSG_PATH_EXISTS);
        return STATUS_USER;
    }
    io.out(
        terminal_text(path_added_message(native_path(folder)) + unreadable_kept_note(edit->kept)));
    return STATUS_OK;
}

int run_remove_path(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 1, REMOVE_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    QString folder = operands[0];
    const auto edit = edit_or_fail(
        [&](QStringList& folders) {
            // The text as listed; failing that, the form add-path would have stored.
            if (!folders.contains(folder)) folder = chosen_folder_form(folder);
            return remove_scan_folder(folders, folder) == ListChange::changed;
        },
        io);
    if (!edit) return STATUS_FAILURE;
    if (!edit->changed) {
        io.out(QStringLiteral("扫描路径列表中没有该路径：") +
               terminal_text(native_path(operands[0])));
        return STATUS_USER;
    }
    io.out(terminal_text(path_removed_message(native_path(folder)) +
                         unreadable_kept_note(edit->kept)));
    return STATUS_OK;
}

int run_scan(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 0, SCAN_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    const QStringList folders = read_scan_folders(PATH_FILE);
    if (folders.isEmpty()) {
        io.out(MSG_ADD_PATH_FIRST);
        return STATUS_USER;
    }
    // Progress goes to a terminal only, on one line rewritten in place; redirected output gets
    // nothing but the outcome.
    ScanRunControl control;
    if (io.shows_progress()) {
        control.on_progress = [&io](const ScanProgress& progress) {
            io.progress(scan_progress_message(progress));
        };
    }
    // The rows of scan folders not found are kept (perform_scan); found nothing, the index is
    // not touched.
    ScanRun run = perform_scan(folders, DB, control);
    io.end_progress();
    const QString note = unindexable_note(run.unindexable);
    switch (run.kind) {
        case ScanRun::Kind::nothing_found:
            io.err(SCAN_NOTHING_FOUND_BOX_TEXT);
            io.out(MSG_NOTHING_FOUND + note);
            return STATUS_USER;
        case ScanRun::Kind::failed:
            io.err(WRITE_INDEX_FAILED_PREFIX + terminal_text(run.error));
            return STATUS_FAILURE;
        case ScanRun::Kind::cancelled:  // not without a cancel flag
            return STATUS_FAILURE;
        case ScanRun::Kind::written:
            break;
    }
    // The rows kept for missing folders (the last ones) name files that are not there to read.
    run.found.resize(run.found.size() - std::size_t(run.kept));
    const MetadataStep metadata = read_metadata_after_scan(run.found, folders, io);
    io.out(terminal_text(scan_done_message(run.count) + note + missing_folders_note(run.missing) +
                         unreadable_folders_note(run.unreadable) +
                         damaged_index_moved_note(run.moved_damaged) + metadata.note));
    return metadata.ok ? STATUS_OK : STATUS_FAILURE;
}

}  // namespace

Command paths_command() {
    return {QStringLiteral("paths"), PATHS_USAGE,
            QStringLiteral("prints the scan folders, one a line"), run_paths};
}

Command add_path_command() {
    return {QStringLiteral("add-path"), ADD_USAGE,
            QStringLiteral("adds a scan folder (absolute; an exactly equal text is refused)"),
            run_add_path};
}

Command remove_path_command() {
    return {QStringLiteral("remove-path"), REMOVE_USAGE,
            QStringLiteral("removes a listed scan folder"), run_remove_path};
}

Command scan_command() {
    return {QStringLiteral("scan"), SCAN_USAGE,
            QStringLiteral("scans the listed folders and replaces the index, as \"扫描音色\" does"),
            run_scan};
}

}  // namespace tembrio::cli
