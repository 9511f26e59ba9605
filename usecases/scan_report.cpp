#include "usecases/scan_report.h"

#include <exception>
#include <utility>
#include <vector>

#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/metadata_messages.h"

namespace tembrio {

ScanFlowRun run_scan_flow(const QStringList& folders, const QString& db_path,
                          ScanFlowControl control) {
    ScanFlowRun run;
    run.scan = perform_scan(folders, db_path, control.scan);
    if (run.scan.kind != ScanRun::Kind::written) return run;

    std::vector<SoundEntry> found = std::move(run.scan.found);
    run.scan.found.clear();
    // The rows kept for missing scan folders (the last ones) name files not there to read.
    found.resize(found.size() - std::size_t(run.scan.kept));
    if (control.on_replaced) control.on_replaced(run.scan);

    control.metadata.cancel = control.scan.cancel;
    try {
        run.metadata.outcome = run_metadata_phase(db_path, found, folders, control.metadata);
        run.metadata.kind =
            run.metadata.outcome.cancelled ? MetadataRun::Kind::cancelled : MetadataRun::Kind::done;
    } catch (const std::exception& e) {
        run.metadata.kind = MetadataRun::Kind::failed;
        run.metadata.error = failure_text(e);
    }
    return run;
}

ScanReport no_folders_report() {
    ScanReport report;
    report.kind = ScanReport::Kind::no_folders;
    report.status = MSG_ADD_PATH_FIRST;
    report.exit_class = ExitClass::user;
    return report;
}

ScanReport index_replaced_report(const ScanRun& run) {
    ScanReport report;
    const QString note = unindexable_note(run.unindexable);
    report.scan_status =
        scan_done_scan_status(run.count) + note + missing_folders_note(run.missing);
    report.written_text = scan_done_message(run.count) + note + missing_folders_note(run.missing) +
                          damaged_index_moved_note(run.moved_damaged);
    report.status = report.written_text;
    return report;
}

ScanReport scan_report(const ScanRun& run, const MetadataRun& metadata) {
    ScanReport report;
    const QString note = unindexable_note(run.unindexable);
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
            report.exit_class = ExitClass::failure;
            return report;
        case ScanRun::Kind::written:
            break;
    }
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
            report.written_text += metadata_skipped_note(metadata.outcome.skipped);
            report.status = report.written_text;
            break;
    }
    return report;
}

}  // namespace tembrio
