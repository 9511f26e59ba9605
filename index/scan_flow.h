#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "common/failure.h"
#include "index/index_database.h"
#include "index/library_scan.h"

namespace tembrio {

// Progress of a scan is reported at most this often (the first folder at once), so a fast walk
// does not flood the window's event loop or the terminal.
inline constexpr int SCAN_PROGRESS_INTERVAL_MS = 100;

// How one scan ended, as the window and tembrio-cli run it.
struct ScanRun {
    enum class Kind { written, nothing_found, cancelled, failed };
    Kind kind = Kind::failed;
    qsizetype count = 0;        // rows written
    QString error;              // the developer text of a failed replacement's reason
    Failure failure;            // what failed, for a failed replacement
    bool locked = false;        // failed because another program holds the index
    qsizetype unindexable = 0;  // instrument files whose paths could not be stored
    QString moved_damaged;      // where a damaged index was moved; empty when none was
    QStringList missing;        // scan folders not found, whose rows were kept
    QStringList unreadable;     // folders below scan folders not listed, whose rows were kept
    qsizetype kept = 0;  // of `found`, the rows kept for `missing` and `unreadable` (last)
    FoundSounds found;  // the rows written (for the metadata phase that follows)
    SoundsMark mark;    // what table `sounds` held once they were written
};

// What the caller of a scan follows and how it stops it; everything is called on the thread
// that runs the scan.
struct ScanRunControl {
    const std::atomic<bool>* cancel = nullptr;  // stops the walk and the replacement when set
    // Throttled progress: at most every SCAN_PROGRESS_INTERVAL_MS, the first folder at once.
    std::function<void(const ScanProgress&)> on_progress;
    // After every folder walked, unthrottled (tests hold the scan at a known point with it).
    std::function<void(const ScanProgress&)> after_folder;
    // The walk is done and found `count` instruments; the index replacement begins.
    std::function<void(qsizetype count)> on_writing;
};

// Walks `folders` and, when instruments were found, replaces the index at `db_path` with them
// (a damaged index is moved aside first). The rows of scan folders that were not found stay
// (keep_rows_of_missing_folders) and count among the rows written. Failures come back as kinds,
// never as exceptions. A cancelled scan writes nothing.
ScanRun perform_scan(const QStringList& folders, const QString& db_path,
                     const ScanRunControl& control);

}  // namespace tembrio
