#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "index/library_scan.h"
#include "index/metadata_phase.h"
#include "index/scan_flow.h"
#include "usecases/scan_report.h"

namespace tembrio {

// How a background scan ended (its `found` rows are not handed back).
using ScanJobResult = ScanRun;

// Runs the library walk and the index replacement on a worker thread, then, when the index was
// written, the metadata phase (index/metadata_phase.h) over the rows written. Progress reaches
// the GUI thread at most every PROGRESS_INTERVAL_MS (the walk's first folder at once);
// `replaced` comes once the new rows are committed (they can be searched from then on) and
// before the metadata phase; `finished` comes after every report of the scan and its phase.
// A cancelled scan writes nothing; cancelling the metadata phase keeps what it read.
// Destroying the runner cancels a running scan or phase and waits for the worker.
class ScanRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int PROGRESS_INTERVAL_MS = SCAN_PROGRESS_INTERVAL_MS;

    explicit ScanRunner(QObject* parent = nullptr);
    ~ScanRunner() override;

    bool running() const { return running_; }
    // Starts a scan of `folders` that replaces the index at `db_path`; ignored while running.
    void start(const QStringList& folders, const QString& db_path);
    // Asks a running scan to stop; it ends with Kind::cancelled unless it has already committed,
    // and then its metadata phase stops (MetadataRun::Kind::cancelled).
    void cancel();

    // Cancels a running scan when `window` is closed.
    void cancel_when_closed(QObject* window);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs on the worker after every folder walked; for tests that need the worker held at a
    // known point.
    void set_worker_hook(std::function<void(const ScanProgress&)> hook);
    // Runs on the worker after every file the metadata phase reads (after that file's progress
    // report, which then comes for every file); for tests that hold the phase or change files
    // under it.
    void set_metadata_hook(std::function<void(const MetadataProgress&)> hook);

Q_SIGNALS:
    void progressed(tembrio::ScanProgress progress);
    void writing(qsizetype count);  // the walk is done; the index replacement begins
    void replaced(tembrio::ScanJobResult result);  // the index holds the new rows
    void metadata_progressed(tembrio::MetadataProgress progress);
    void listening_progressed(tembrio::ListeningProgress progress);
    void phase_started(tembrio::ScanPhase phase);  // a phase after the metadata phase
    void finished(tembrio::ScanJobResult result, tembrio::MetadataRun metadata);

private:
    struct Shared {
        std::atomic<bool> cancel{false};
        std::function<void(const ScanProgress&)> hook;
        std::function<void(const MetadataProgress&)> metadata_hook;
    };

    using Outcome = ScanFlowRun;

    std::shared_ptr<Shared> shared_;
    QFutureWatcher<Outcome> watcher_;
    std::function<void(const ScanProgress&)> hook_;
    std::function<void(const MetadataProgress&)> metadata_hook_;
    bool running_ = false;
};

}  // namespace tembrio
