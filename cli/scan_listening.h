#pragma once

#include <QString>
#include <vector>

#include "cli/cli.h"
#include "index/sound_entry.h"

namespace tembrio::cli {

struct ListeningStepResult {
    bool ok = true;  // false after a failure, reported on standard error
    QString note;    // the sentence the scan's final text gains (unreadable previews), may be empty
};

// The listening phase after the metadata phase of a scan: analyses the changed previews of
// `entries` into the index, its progress on the terminal's progress line only; each preview
// that cannot be read is named on standard error.
ListeningStepResult analyse_previews_after_scan(const std::vector<SoundEntry>& entries,
                                                Console& io);

}  // namespace tembrio::cli
