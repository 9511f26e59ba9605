/*
 * Runs the listening phase on a scan's entries and reports its outcome on the console. A
 * std::exception becomes ok = false instead of reaching the caller.
 */
#include "cli/scan_listening.h"

#include <QDir>
#include <exception>

#include "cli/terminal_text.h"
#include "listening/listening_phase.h"
#include "messages/listening_messages.h"
#include "settings/settings.h"

namespace tembrio::cli {

ListeningStepResult analyse_previews_after_scan(const std::vector<SoundEntry>& entries,
                                                Console& io) {
    ListeningStepResult step;
    ListeningControl control;
    if (io.shows_progress()) {
        control.on_progress = [&io](const ListeningProgress& progress) {
            io.progress(listening_progress_message(progress.done, progress.total));
        };
    }
    try {
        const ListeningOutcome outcome = run_listening_phase(DB, entries, control);
        // Ends the progress display first, so the lines below do not run into it.
        io.end_progress();
        for (const UnreadablePreview& preview : outcome.unreadable) {
            io.err(terminal_text(listening_unreadable_line(
                QDir::toNativeSeparators(preview.preview), preview.reason)));
        }
        // Unreadable previews leave ok true; just their count goes into the note.
        step.note = listening_unreadable_note(qsizetype(outcome.unreadable.size()));
    } catch (const std::exception& e) {
        // A throw from the phase skips the call above.
        io.end_progress();
        io.err(LISTENING_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
        step.ok = false;
    }
    return step;
}

}  // namespace tembrio::cli
