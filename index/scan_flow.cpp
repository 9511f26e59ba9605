#include "index/scan_flow.h"

#include <chrono>
#include <exception>
#include <optional>

#include "index/index_database.h"

namespace tembrio {

ScanRun perform_scan(const QStringList& folders, const QString& db_path,
                     const ScanRunControl& control) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> last_report;
    ScanControl walk;
    walk.cancel = control.cancel;
    if (control.on_progress || control.after_folder) {
        walk.on_progress = [&](const ScanProgress& progress) {
            if (control.on_progress) {
                const Clock::time_point now = Clock::now();
                if (!last_report ||
                    now - *last_report >= std::chrono::milliseconds(SCAN_PROGRESS_INTERVAL_MS)) {
                    last_report = now;
                    control.on_progress(progress);
                }
            }
            if (control.after_folder) control.after_folder(progress);
        };
    }

    ScanRun run;
    ScanOutcome outcome = scan_library_folders(folders, walk);
    run.unindexable = outcome.unindexable;
    run.missing = outcome.missing;
    if (outcome.cancelled) {
        run.kind = ScanRun::Kind::cancelled;
        return run;
    }
    if (outcome.found.empty()) {
        // The index is not touched: the rows of missing folders stay as every other row.
        run.kind = ScanRun::Kind::nothing_found;
        return run;
    }
    try {
        run.kept = keep_rows_of_missing_folders(db_path, outcome);
    } catch (const std::exception& error) {
        run.kind = ScanRun::Kind::failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    const qsizetype count = qsizetype(outcome.found.size());
    if (control.on_writing) control.on_writing(count);
    try {
        if (control.cancel != nullptr) {
            const RebuildOutcome written =
                replace_sounds_rebuilding_damaged(db_path, outcome.found, *control.cancel);
            run.moved_damaged = written.moved_damaged;
            if (!written.written) {
                run.kind = ScanRun::Kind::cancelled;
                return run;
            }
        } else {
            run.moved_damaged = replace_sounds_rebuilding_damaged(db_path, outcome.found);
        }
    } catch (const std::exception& error) {
        run.kind = ScanRun::Kind::failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    run.kind = ScanRun::Kind::written;
    run.count = count;
    run.found = std::move(outcome.found);
    return run;
}

}  // namespace tembrio
