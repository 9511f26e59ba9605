// tembrio-cli paths / add-path / remove-path / scan: the scan folder list and the library scan,
// with the window's rules and messages.
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/report_output.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "index/scan_flow.h"
#include "messages/cli_texts.h"
#include "messages/listening_messages.h"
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
const QString SCAN_USAGE = QStringLiteral("scan [--json]");
const QString JSON_OPTION = QStringLiteral("--json");

const char* scan_kind_name(ScanReport::Kind kind) {
    switch (kind) {
        case ScanReport::Kind::no_folders: return "no_folders";
        case ScanReport::Kind::nothing_found: return "nothing_found";
        case ScanReport::Kind::cancelled: return "cancelled";
        case ScanReport::Kind::failed: return "failed";
        case ScanReport::Kind::written: return "written";
        case ScanReport::Kind::metadata_cancelled: return "metadata_cancelled";
        case ScanReport::Kind::metadata_failed: return "metadata_failed";
        case ScanReport::Kind::listening_cancelled: return "listening_cancelled";
        case ScanReport::Kind::listening_failed: return "listening_failed";
    }
    return "";
}

nlohmann::ordered_json text_array(const QStringList& texts) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QString& text : texts) out.push_back(native_path(text).toStdString());
    return out;
}

// `scan --json`: the outcome as one object, every list whole: the scan folders not found and
// the folders that could not be listed (their rows kept), and the files whose sound info could
// not be read.
int print_scan_json(Console& io, const ScanReport& report, const ScanFlowRun* run) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["outcome"] = scan_kind_name(report.kind);
    out["status"] = report.status.toStdString();
    const bool written = run && run->scan.kind == ScanRun::Kind::written;
    out["written"] = written ? run->scan.count : 0;
    out["kept"] = written ? run->scan.kept : 0;
    out["unindexable"] = run ? run->scan.unindexable : 0;
    out["missing_folders"] = text_array(run ? run->scan.missing : QStringList());
    out["unreadable_folders"] = text_array(run ? run->scan.unreadable : QStringList());
    const bool phase = run && run->metadata.kind != MetadataRun::Kind::not_run;
    out["skipped_files"] = text_array(phase ? run->metadata.outcome.skipped_files : QStringList());
    io.out(QString::fromStdString(
        out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    return exit_status(report.exit_class);
}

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
    Arguments args;
    if (!parse_arguments(words, {JSON_OPTION}, args, io)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) return usage_error(io, SCAN_USAGE);
    const bool json = args.has(JSON_OPTION);
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    const QStringList folders = read_scan_folders(PATH_FILE);
    if (folders.isEmpty()) {
        const ScanReport report = no_folders_report();
        if (json) return print_scan_json(io, report, nullptr);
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
        control.listening.on_progress = [&io](const ListeningProgress& progress) {
            io.progress(listening_progress_message(progress.done, progress.total));
        };
    }
    // The rows of scan folders not found are kept (perform_scan); found nothing, the index is
    // not touched.
    const ScanFlowRun run = run_scan_flow(folders, DB, std::move(control));
    io.end_progress();
    const ScanReport report = scan_report(run.scan, run.metadata);
    if (json) return print_scan_json(io, report, &run);
    if (!report.box_text.isEmpty()) io.err(report.box_text);
    for (const QString& line : report.unreadable_previews) io.err(terminal_text(line));
    if (report.kind == ScanReport::Kind::metadata_failed ||
        report.kind == ScanReport::Kind::listening_failed) {
        // The rows are written: their sentence stands beside the phase's failure.
        print_status(io, report.status, report.exit_class);
        io.out(terminal_text(report.written_text));
        return exit_status(report.exit_class);
    }
    return print_status(io, report.status, report.exit_class);
}

}  // namespace

Command paths_command() { return {QStringLiteral("paths"), PATHS_USAGE, PATHS_SUMMARY, run_paths}; }

Command add_path_command() {
    return {QStringLiteral("add-path"), ADD_USAGE, ADD_PATH_SUMMARY, run_add_path};
}

Command remove_path_command() {
    return {QStringLiteral("remove-path"), REMOVE_USAGE, REMOVE_PATH_SUMMARY, run_remove_path};
}

Command scan_command() { return {QStringLiteral("scan"), SCAN_USAGE, SCAN_SUMMARY, run_scan}; }

}  // namespace tembrio::cli
