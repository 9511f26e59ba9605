/*
 * Runs a scan with the phases that follow it, and turns the way it ended into texts and an exit
 * class. `run_scan_flow` goes in a fixed order: walk and replacement, metadata, listening, search
 * index file. Exceptions caught in the later phases are recorded or logged, since the index is
 * already replaced by then. `scan_report` reads the resulting `ScanRun` and `MetadataRun`,
 * starting from the texts of `index_replaced_report` and changing them by how the phases ended.
 */
#include "usecases/scan_report.h"

#include <QDir>
#include <exception>
#include <utility>
#include <vector>

#include "messages/failure_texts.h"
#include "messages/listening_messages.h"
#include "messages/messages.h"
#include "messages/metadata_messages.h"
#include "search/memory_index.h"

namespace tembrio {

ScanFlowRun run_scan_flow(const QStringList& folders, const QString& db_path,
                          ScanFlowControl control) {
    ScanFlowRun run;
    run.scan = perform_scan(folders, db_path, control.scan);
    // Unless the index was written there are no new rows to work on; both phase kinds stay
    // not_run.
    if (run.scan.kind != ScanRun::Kind::written) return run;

    // The rows are taken out of the run because the phases below still need them, while
    // `on_replaced` and the returned run must hold none.
    FoundSounds found = std::move(run.scan.found);
    run.scan.found.clear();
    // The rows kept for missing scan folders and unreadable folders (the last ones) name files
    // not there to read: the phases read the others.
    const std::size_t read_count = found.size() - std::size_t(run.scan.kept);
    if (control.on_replaced) control.on_replaced(run.scan);

    // One flag stops the walk and both phases; whatever the caller put in the phase controls is
    // overwritten.
    control.metadata.cancel = control.scan.cancel;
    try {
        // The phase gets all rows with the number it may read: of 10 rows with 3 kept,
        // `read_count` is 7 and the last 3 are left out.
        run.metadata.outcome =
            run_metadata_phase(db_path, found, read_count, folders, control.metadata);
        run.metadata.kind =
            run.metadata.outcome.cancelled ? MetadataRun::Kind::cancelled : MetadataRun::Kind::done;
    } catch (const std::exception& e) {
        // The failure is recorded rather than passed on, and the flow continues with the listening
        // phase.
        run.metadata.kind = MetadataRun::Kind::failed;
        run.metadata.error = failure_text(e);
    }
    // Only a cancelled metadata phase ends the flow here, so neither the listening phase nor the
    // search index file follows it.
    if (run.metadata.kind == MetadataRun::Kind::cancelled) return run;
    control.listening.cancel = control.scan.cancel;
    if (control.on_phase) control.on_phase(ScanPhase::listening);
    try {
        // If this throws, `listening` keeps its empty default. A cancelled listening phase does
        // not return early: the search index file is still made.
        run.metadata.listening = run_listening_phase(db_path, found, read_count, control.listening);
        run.metadata.listening_kind = run.metadata.listening.cancelled
                                          ? MetadataRun::ListeningKind::cancelled
                                          : MetadataRun::ListeningKind::done;
    } catch (const std::exception& e) {
        run.metadata.listening_kind = MetadataRun::ListeningKind::failed;
        run.metadata.listening_error = failure_text(e);
    }
    // The search index file, made from the rows just written (every one, those kept too) and
    // the metadata now stored, for the searches that follow (the window's, the next
    // program's): they open it instead of building. One that cannot be made costs only the
    // first search's time. Made after the listening phase: a file made before its writes would
    // no longer match the database.
    if (control.on_phase) control.on_phase(ScanPhase::search_file);
    try {
        MemoryIndexStore::write_index_file_after_scan(db_path, found, run.scan.mark);
    } catch (const std::exception& e) {
        // Only logged: the run has no field for this failure, so the report does not mention it.
        qWarning("Tembrio: search index file not made: %s", qUtf8Printable(failure_text(e)));
    }
    return run;
}

namespace {

// What the listening phase adds to the report of a scan whose sound info was read.
void add_listening(const MetadataRun& metadata, ScanReport& report) {
    // Done before the switch, so previews found unreadable before a cancellation are listed too.
    for (const UnreadablePreview& preview : metadata.listening.unreadable) {
        report.unreadable_previews.append(
            listening_unreadable_line(QDir::toNativeSeparators(preview.preview), preview.reason));
    }
    switch (metadata.listening_kind) {
        case MetadataRun::ListeningKind::cancelled:
            // `written_text` is left as it was; only the status tells of the phase that stopped.
            report.kind = ScanReport::Kind::listening_cancelled;
            report.status = MSG_LISTENING_CANCELLED;
            report.exit_class = ExitClass::user;
            break;
        case MetadataRun::ListeningKind::failed:
            report.kind = ScanReport::Kind::listening_failed;
            report.status = LISTENING_FAILED_PREFIX + metadata.listening_error;
            report.exit_class = ExitClass::failure;
            break;
        case MetadataRun::ListeningKind::not_run:
        case MetadataRun::ListeningKind::done:
            // The note extends `written_text` first and the status is then copied from it, which
            // keeps the two equal.
            report.written_text +=
                listening_unreadable_note(qsizetype(metadata.listening.unreadable.size()));
            report.status = report.written_text;
            break;
    }
}

}  // namespace

ScanReport no_folders_report() {
    ScanReport report;
    report.kind = ScanReport::Kind::no_folders;
    report.status = MSG_ADD_PATH_FIRST;
    report.exit_class = ExitClass::user;
    return report;
}

// The kind stays at its default, written. The scan status and `written_text` share the notes on
// unindexable files and kept folders, but only `written_text` tells of a damaged index moved
// aside.
ScanReport index_replaced_report(const ScanRun& run) {
    ScanReport report;
    const QString note = unindexable_note(run.unindexable);
    const QString kept =
        missing_folders_note(run.missing) + unreadable_folders_note(run.unreadable);
    report.scan_status = scan_done_scan_status(run.count) + note + kept;
    report.written_text =
        scan_done_message(run.count) + note + kept + damaged_index_moved_note(run.moved_damaged);
    report.status = report.written_text;
    return report;
}

ScanReport scan_report(const ScanRun& run, const MetadataRun& metadata) {
    ScanReport report;
    const QString note = unindexable_note(run.unindexable);
    // The scan's own end is decided first: in every case but written, `metadata` is not looked at
    // and `written_text` stays empty.
    switch (run.kind) {
        case ScanRun::Kind::nothing_found:
            report.kind = ScanReport::Kind::nothing_found;
            report.box_title = SCAN_RESULT_TITLE;
            report.box_text = SCAN_NOTHING_FOUND_BOX_TEXT;
            report.scan_status = SCAN_STATUS_NOTHING_FOUND + note;
            report.status = MSG_NOTHING_FOUND + note;
            report.exit_class = ExitClass::user;
            return report;
        case ScanRun::Kind::cancelled:
            report.kind = ScanReport::Kind::cancelled;
            report.scan_status = SCAN_STATUS_CANCELLED;
            report.status = MSG_SCAN_CANCELLED;
            report.exit_class = ExitClass::user;
            return report;
        case ScanRun::Kind::failed:
            report.kind = ScanReport::Kind::failed;
            report.status = WRITE_INDEX_FAILED_PREFIX + failure_text(run.failure);
            // A locked index gets its own exit class, so callers can tell it from other write
            // failures.
            report.exit_class = run.locked ? ExitClass::locked : ExitClass::failure;
            return report;
        case ScanRun::Kind::written:
            break;
    }
    // From here on the index holds the new rows. The cases below replace the status, while
    // `scan_status` and `written_text` survive a phase that was cancelled or failed.
    report = index_replaced_report(run);
    switch (metadata.kind) {
        case MetadataRun::Kind::cancelled:
            report.kind = ScanReport::Kind::metadata_cancelled;
            report.status = MSG_METADATA_CANCELLED;
            report.exit_class = ExitClass::user;
            break;
        case MetadataRun::Kind::failed:
            report.kind = ScanReport::Kind::metadata_failed;
            report.status = METADATA_FAILED_PREFIX + metadata.error;
            report.exit_class = ExitClass::failure;
            break;
        case MetadataRun::Kind::not_run:
        case MetadataRun::Kind::done:
            report.kind = ScanReport::Kind::written;
            // The metadata note must be added before `add_listening`, which appends its own note
            // to the same text and may replace kind, status and exit class.
            report.written_text +=
                metadata_skipped_note(metadata.outcome.skipped, metadata.outcome.skipped_files);
            report.status = report.written_text;
            add_listening(metadata, report);
            break;
    }
    return report;
}

}  // namespace tembrio
