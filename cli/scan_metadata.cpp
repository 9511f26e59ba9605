/*
 * Runs the metadata phase for a finished scan and turns its result into a MetadataStep: the note
 * about skipped files on success, or ok = false and an error line when a std::exception is thrown.
 */
#include "cli/scan_metadata.h"

#include <exception>

#include "cli/terminal_text.h"
#include "messages/metadata_messages.h"
#include "index/metadata_phase.h"
#include "settings/settings.h"

namespace tembrio::cli {

MetadataStep read_metadata_after_scan(const std::vector<SoundEntry>& entries,
                                      const QStringList& scan_folders, Console& io) {
    MetadataStep step;
    MetadataControl control;
    if (io.shows_progress()) {
        control.on_progress = [&io](const MetadataProgress& progress) {
            io.progress(metadata_progress_message(progress.done, progress.total));
        };
    }
    try {
        const MetadataOutcome outcome = run_metadata_phase(DB, entries, scan_folders, control);
        // Ended here and again in the handler, because an exception thrown by the phase jumps past
        // this call.
        io.end_progress();
        step.note = metadata_skipped_note(outcome.skipped);
    } catch (const std::exception& e) {
        io.end_progress();
        io.err(METADATA_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
        step.ok = false;
    }
    return step;
}

}  // namespace tembrio::cli
