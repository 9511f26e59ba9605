#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "index/library_scan.h"

namespace tembrio {

// How a background scan ended.
struct ScanJobResult {
    enum class Kind { written, nothing_found, cancelled, failed };
    Kind kind = Kind::failed;
    qsizetype count = 0;        // rows written
    QString error;              // the reason of a failed replacement
    qsizetype unindexable = 0;  // instrument files whose paths could not be stored
    QString moved_damaged;      // where a damaged index was moved; empty when none was
    QStringList missing;        // scan folders not found, whose rows were kept
};

// Runs the library walk and the index replacement on a worker thread. Progress reaches the GUI
// thread at most every PROGRESS_INTERVAL_MS (the first folder at once); `finished` comes after
// every progress report of the scan. A cancelled scan writes nothing. Destroying the runner
// cancels a running scan and waits for the worker.
class ScanRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int PROGRESS_INTERVAL_MS = 100;

    explicit ScanRunner(QObject* parent = nullptr);
    ~ScanRunner() override;

    bool running() const { return running_; }
    // Starts a scan of `folders` that replaces the index at `db_path`; ignored while running.
    void start(const QStringList& folders, const QString& db_path);
    // Asks a running scan to stop; it ends with Kind::cancelled unless it has already committed.
    void cancel();

    // Cancels a running scan when `window` is closed.
    void cancel_when_closed(QObject* window);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs on the worker after every folder walked; for tests that need the worker held at a
    // known point.
    void set_worker_hook(std::function<void(const ScanProgress&)> hook);

Q_SIGNALS:
    void progressed(tembrio::ScanProgress progress);
    void writing(qsizetype count);  // the walk is done; the index replacement begins
    void finished(tembrio::ScanJobResult result);

private:
    struct Shared {
        std::atomic<bool> cancel{false};
        std::function<void(const ScanProgress&)> hook;
    };

    std::shared_ptr<Shared> shared_;
    QFutureWatcher<ScanJobResult> watcher_;
    std::function<void(const ScanProgress&)> hook_;
    bool running_ = false;
};

}  // namespace tembrio
