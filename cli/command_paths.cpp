// tembrio-cli paths / add-path / remove-path / scan: the scan folder list and the library scan,
// with the window's rules and messages.
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/report_output.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "index/scan_flow.h"
#include "messages/messages.h"
#include "messages/metadata_messages.h"
#include "messages/settings_messages.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "usecases/scan_folders.h"
#include "usecases/scan_report.h"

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
    const QString folder = QFileInfo(operands[0]).isDir() ? chosen_folder_form(operands[0])
                                                           : operands[0];
    const FolderEditReport report = add_folder(PATH_FILE, folder, /*must_exist=*/true);
    return print_status(io, report.status, report.exit_class);
}

int run_remove_path(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 1, REMOVE_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    // The text as listed; failing that, the form add-path would have stored.
    const FolderEditReport report =
        remove_folder(PATH_FILE, operands[0], chosen_folder_form(operands[0]));
    return print_status(io, report.status, report.exit_class);
}

int run_scan(const QStringList& words, Console& io) {
    QStringList operands;
    if (!take_operands(words, 0, SCAN_USAGE, operands, io)) return STATUS_FAILURE;
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    const QStringList folders = read_scan_folders(PATH_FILE);
    if (folders.isEmpty()) {
        const ScanReport report = no_folders_report();
        return print_status(io, report.status, report.exit_class);
    }
    // Progress goes to a terminal only, on one line rewritten in place; redirected output gets
    // nothing but the outcome.
    ScanFlowControl control;
    if (io.shows_progress()) {
        control.scan.on_progress = [&io](const ScanProgress& progress) {
            io.progress(scan_progress_message(progress));
        };
        control.on_replaced = [&io](const ScanRun&) { io.end_progress(); };
        control.metadata.on_progress = [&io](const MetadataProgress& progress) {
            io.progress(metadata_progress_message(progress.done, progress.total));
        };
    }
    // The rows of scan folders not found are kept (perform_scan); found nothing, the index is
    // not touched.
    const ScanFlowRun run = run_scan_flow(folders, DB, std::move(control));
    io.end_progress();
    const ScanReport report = scan_report(run.scan, run.metadata);
    if (!report.box_text.isEmpty()) io.err(report.box_text);
    if (report.kind == ScanReport::Kind::metadata_failed) {
        // The rows are written: their sentence stands beside the phase's failure.
        print_status(io, report.status, report.exit_class);
        io.out(terminal_text(report.written_text));
        return exit_status(report.exit_class);
    }
    return print_status(io, report.status, report.exit_class);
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
