#include "index/scan_flow.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <span>

#include "index/folder_listing.h"
#include "index/index_database.h"

namespace tembrio {

namespace {

// A failure because another connection holds the index's lock.
bool held_by_another_program(const std::exception& error) {
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database != nullptr && database->failure() == DatabaseFailure::busy;
}

}  // namespace

namespace {

// Rows handed to the replacement's thread at a time while the walk goes on.
constexpr size_t STREAMED_BATCH_ROWS = 4096;

}  // namespace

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

    // When every scan folder is there, the replacement begins beside the walk with the first
    // rows found: its thread clears the table and inserts each batch while the walk goes on.
    // A scan folder found missing keeps its rows, which are read from the index before it is
    // cleared: such a scan replaces the index after the walk.
    const bool every_folder_there =
        std::all_of(folders.cbegin(), folders.cend(), [](const QString& folder) {
            return folder.isEmpty() || is_native_folder(to_native_path(folder));
        });
    std::optional<StreamedReplacement> streamed;
    FoundSounds batch;
    bool streaming = every_folder_there;
    if (streaming) {
        walk.on_found = [&](const FoundSounds& rows, std::size_t first) {
            if (!streaming) return;
            if (!streamed) {
                try {
                    streamed.emplace(db_path, control.cancel);
                } catch (const std::exception&) {
                    streaming = false;  // no thread for it: replaced after the walk
                    return;
                }
            }
            for (std::size_t i = first; i < rows.size(); ++i) batch.append_row(rows, i);
            if (batch.size() >= STREAMED_BATCH_ROWS) {
                streamed->add(std::move(batch));
                batch = FoundSounds();
            }
        };
    }

    ScanRun run;
    ScanOutcome outcome = scan_library_folders(folders, walk);
    run.unindexable = outcome.unindexable;
    run.missing = outcome.missing;
    run.unreadable = outcome.unreadable;
    if (outcome.cancelled) {
        streamed.reset();  // rolled back
        run.kind = ScanRun::Kind::cancelled;
        return run;
    }
    if (outcome.found.empty()) {
        // The index is not touched: the rows of missing folders stay as every other row.
        run.kind = ScanRun::Kind::nothing_found;
        return run;
    }
    // A folder that could not be listed keeps its rows, which the streamed replacement has
    // cleared: it is rolled back and the index replaced after the walk.
    if (!outcome.missing.isEmpty() || !outcome.unreadable.isEmpty()) streamed.reset();
    if (!streamed) {
        try {
            run.kept = keep_rows_of_missing_folders(db_path, outcome);
        } catch (const std::exception& error) {
            run.kind = ScanRun::Kind::failed;
            run.failure = failure_of(error);
            run.error = QString::fromUtf8(error.what());
            run.locked = held_by_another_program(error);
            return run;
        }
    }
    const qsizetype count = qsizetype(outcome.found.size());
    if (control.on_writing) control.on_writing(count);
    try {
        bool rebuild = !streamed;
        if (streamed) {
            streamed->add(std::move(batch));
            try {
                if (!streamed->finish()) {
                    run.kind = ScanRun::Kind::cancelled;
                    return run;
                }
            } catch (const DatabaseError& error) {
                // A file that is no index is moved aside and replaced by a new one, as below.
                if (!error.damaged()) throw;
                rebuild = true;
            }
        }
        if (streamed && !rebuild) run.mark = streamed->mark();
        if (rebuild) {
            const RebuildOutcome written =
                replace_sounds_rebuilding_damaged(db_path, outcome.found, control.cancel);
            run.moved_damaged = written.moved_damaged;
            if (!written.written) {
                run.kind = ScanRun::Kind::cancelled;
                return run;
            }
            run.mark = written.mark;
        }
    } catch (const std::exception& error) {
        run.kind = ScanRun::Kind::failed;
        run.failure = failure_of(error);
        run.error = QString::fromUtf8(error.what());
        run.locked = held_by_another_program(error);
        return run;
    }
    run.kind = ScanRun::Kind::written;
    run.count = count;
    run.found = std::move(outcome.found);
    return run;
}

}  // namespace tembrio
