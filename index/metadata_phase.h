#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "common/path_style.h"
#include "index/found_sounds.h"
#include "index/index_database.h"
#include "index/sound_entry.h"

namespace tembrio {

// The metadata phase of a scan, run after the replacement of `sounds` (whose rows it never
// touches): it brings the metadata tables (metadata_store.h) up to date with `entries`, the
// instruments just written.
//  - Rows of files no longer indexed are removed, and so are rows of library folders no longer
//    above any of them. A file counts as indexed while it is among `entries` or has a row in
//    `sounds`: the rows a scan keeps for a scan folder it did not find (and leaves out of
//    `entries`, their files not being there to read) keep their metadata rows, and their
//    libraries' rows, as they are, without a look at their files; the scan after the folder
//    came back finds them unchanged.
//  - Every entry's file is looked at (size and modification time: as the walk saw it, or now
//    for an entry it did not find); only a file whose size or time differs from its stored row,
//    or that has no row, is opened and read. An unchanged file is never opened.
//  - The .nicnt of the nearest folder above an instrument (its own folder, then each parent up
//    to the scan folder it was found through) names its library's product; such a file is read
//    again only when it changed.
//  - A file that cannot be looked at, opened or read is skipped and counted; it gets no row, so
//    the next scan tries it again.
//  - Rows are committed in batches: what was read stays when the phase is cancelled, fails or
//    the process is killed.
struct MetadataProgress {
    qsizetype done = 0;   // changed files read so far
    qsizetype total = 0;  // changed files to read
};

struct MetadataControl {
    // Looked at before every file; the phase then commits what it read and returns.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the phase's thread, at most once per `progress_interval`, the first time one
    // interval after the reading began (a short phase reports nothing).
    std::function<void(const MetadataProgress&)> on_progress;
    std::chrono::milliseconds progress_interval{100};
};

struct MetadataOutcome {
    bool cancelled = false;
    qsizetype total = 0;          // files that needed reading
    qsizetype done = 0;           // of those, looked at (read, without metadata, or skipped)
    qsizetype with_metadata = 0;  // of those, with metadata
    qsizetype skipped = 0;        // files (instruments and library files) not opened or read
    QStringList skipped_files;    // their paths: library files first, then instruments, in order
    qsizetype unchanged = 0;      // files not opened, their row being up to date
    qsizetype removed = 0;        // rows removed for files no longer indexed
    qsizetype kept = 0;           // rows kept for files indexed but not among the entries
    qsizetype libraries = 0;      // library folders with a .nicnt
};

// Throws DatabaseError when the tables cannot be read or written; batches committed before
// stay.
MetadataOutcome run_metadata_phase(const QString& db_path, const std::vector<SoundEntry>& entries,
                                   const QStringList& scan_folders,
                                   const MetadataControl& control = {},
                                   int busy_timeout_ms = BUSY_TIMEOUT_MS);
// The same over the first `count` rows of `entries`, as a scan found them.
MetadataOutcome run_metadata_phase(const QString& db_path, const FoundSounds& entries,
                                   std::size_t count, const QStringList& scan_folders,
                                   const MetadataControl& control = {},
                                   int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The folders an instrument's library file may lie in, nearest first: the instrument's own
// folder, then each parent, up to and including the longest of `scan_folders` that `path` was
// built from (its text followed by a separator, or ending with one). A path below none of them
// gives its own folder only. Pure text rules over `style`.
QStringList library_file_folders(const QString& path, const QStringList& scan_folders,
                                 PathStyle style);

}  // namespace tembrio
