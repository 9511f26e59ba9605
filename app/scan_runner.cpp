#include "app/scan_runner.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "index/index_database.h"

namespace tembrio {

ScanRunner::ScanRunner(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<ScanJobResult>::finished, this, [this] {
        running_ = false;
        const ScanJobResult result = watcher_.result();
        Q_EMIT finished(result);
    });
}

ScanRunner::~ScanRunner() {
    if (shared_) shared_->cancel.store(true);
    watcher_.waitForFinished();
}

void ScanRunner::set_worker_hook(std::function<void(const ScanProgress&)> hook) {
    hook_ = std::move(hook);
}

void ScanRunner::cancel_when_closed(QObject* window) { window->installEventFilter(this); }

bool ScanRunner::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Close) cancel();
    return false;
}

void ScanRunner::cancel() {
    if (running_ && shared_) shared_->cancel.store(true);
}

void ScanRunner::start(const QStringList& folders, const QString& db_path) {
    if (running_) return;
    running_ = true;
    shared_ = std::make_shared<Shared>();
    shared_->hook = hook_;

    // The worker reaches the runner only through queued calls, which Qt drops once the runner
    // is gone; the destructor waits for the worker in any case.
    QObject* const receiver = this;
    auto report = [receiver](auto signal, auto value) {
        QMetaObject::invokeMethod(
            receiver,
            [receiver, signal, value] { (static_cast<ScanRunner*>(receiver)->*signal)(value); },
            Qt::QueuedConnection);
    };

    watcher_.setFuture(QtConcurrent::run([shared = shared_, folders, db_path, report] {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> last_report;
        ScanControl control;
        control.cancel = &shared->cancel;
        control.on_progress = [&](const ScanProgress& progress) {
            const Clock::time_point now = Clock::now();
            if (!last_report ||
                now - *last_report >= std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) {
                last_report = now;
                report(&ScanRunner::progressed, progress);
            }
            if (shared->hook) shared->hook(progress);
        };

        ScanJobResult result;
        ScanOutcome outcome = scan_library_folders(folders, control);
        result.unindexable = outcome.unindexable;
        result.missing = outcome.missing;
        if (outcome.cancelled) {
            result.kind = ScanJobResult::Kind::cancelled;
            return result;
        }
        if (outcome.found.empty()) {
            result.kind = ScanJobResult::Kind::nothing_found;
            return result;
        }
        try {
            keep_rows_of_missing_folders(db_path, outcome);
        } catch (const std::exception& error) {
            result.kind = ScanJobResult::Kind::failed;
            result.error = QString::fromUtf8(error.what());
            return result;
        }
        const qsizetype count = qsizetype(outcome.found.size());
        report(&ScanRunner::writing, count);
        try {
            const RebuildOutcome written =
                replace_sounds_rebuilding_damaged(db_path, outcome.found, shared->cancel);
            result.moved_damaged = written.moved_damaged;
            if (!written.written) {
                result.kind = ScanJobResult::Kind::cancelled;
                return result;
            }
        } catch (const std::exception& error) {
            result.kind = ScanJobResult::Kind::failed;
            result.error = QString::fromUtf8(error.what());
            return result;
        }
        result.kind = ScanJobResult::Kind::written;
        result.count = count;
        return result;
    }));
}

}  // namespace tembrio
