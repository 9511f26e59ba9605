#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "cli/cli.h"
#include "index/sound_entry.h"

namespace tembrio::cli {

struct MetadataStep {
    bool ok = true;  // false after a failure, reported on standard error
    QString note;    // the sentence the scan's final text gains (skipped files), may be empty
};

// The metadata phase after the replacement of a scan: reads the sound info of the changed
// instrument files of `entries` into the index, its progress on the terminal's progress line
// only.
MetadataStep read_metadata_after_scan(const std::vector<SoundEntry>& entries,
                                      const QStringList& scan_folders, Console& io);

}  // namespace tembrio::cli
