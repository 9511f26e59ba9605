#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "index/found_sounds.h"
#include "index/index_database.h"
#include "index/sound_entry.h"

namespace tembrio {

// The listening phase of a scan, run after the metadata phase (it never touches `sounds`): it
// brings sound_features (sound_store.h) up to date with `entries`, the instruments just written.
//  - Rows of instruments no longer indexed are removed. An instrument counts as indexed while it
//    is among `entries` or has a row in `sounds`: the rows a scan keeps for a scan folder it did
//    not find keep their analysis as it is, without a look at their previews.
//  - Every entry's preview (the one prehear plays, find_preview) is looked at (size and
//    modification time); only a preview whose size or time differs from its stored row, or that
//    has no row, is opened and analysed. An unchanged preview is never opened; an instrument
//    whose preview went away loses its row.
//  - A preview that cannot be read is counted and named in the outcome, and stored as unreadable
//    with its size and time, so it is tried again only when it changes. It never ends the phase.
//  - The previews are analysed on `threads` threads (0: one a core); rows are committed in
//    batches, so what was analysed stays when the phase is cancelled, fails or is killed.
struct ListeningProgress {
    qsizetype done = 0;   // changed previews analysed so far
    qsizetype total = 0;  // changed previews to analyse
};

struct ListeningControl {
    // Looked at before every preview; the phase then commits what it analysed and returns.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the phase's thread, at most once per `progress_interval`, the first time one
    // interval after the analysis began (a short phase reports nothing).
    std::function<void(const ListeningProgress&)> on_progress;
    std::chrono::milliseconds progress_interval{100};
    int threads = 0;
};

struct UnreadablePreview {
    QString preview;  // the preview file
    QString reason;   // in Chinese
};

struct ListeningOutcome {
    bool cancelled = false;
    qsizetype total = 0;                        // previews that needed analysing
    qsizetype done = 0;                         // of those, looked at (analysed or unreadable)
    qsizetype analysed = 0;                     // of those, analysed
    std::vector<UnreadablePreview> unreadable;  // of those, the ones that could not be read
    qsizetype unchanged = 0;                    // previews not opened, their row being up to date
    qsizetype without_preview = 0;              // entries without a preview
    qsizetype removed = 0;  // rows removed (instrument no longer indexed, preview gone)
    qsizetype kept = 0;     // rows kept for instruments indexed but not among the entries
};

// Throws DatabaseError when the table cannot be read or written; batches committed before stay.
ListeningOutcome run_listening_phase(const QString& db_path, const std::vector<SoundEntry>& entries,
                                     const ListeningControl& control = {},
                                     int busy_timeout_ms = BUSY_TIMEOUT_MS);
// The same over the first `count` rows of `entries`, as a scan found them.
ListeningOutcome run_listening_phase(const QString& db_path, const FoundSounds& entries,
                                     std::size_t count, const ListeningControl& control = {},
                                     int busy_timeout_ms = BUSY_TIMEOUT_MS);

}  // namespace tembrio
