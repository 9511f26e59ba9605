#include "app/scan_runner.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>
#include <vector>

#include "index/scan_flow.h"

namespace tembrio {

ScanRunner::ScanRunner(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, [this] {
        running_ = false;
        const Outcome outcome = watcher_.result();
        Q_EMIT finished(outcome.scan, outcome.metadata);
    });
}

ScanRunner::~ScanRunner() {
    if (shared_) shared_->cancel.store(true);
    watcher_.waitForFinished();
}

void ScanRunner::set_worker_hook(std::function<void(const ScanProgress&)> hook) {
    hook_ = std::move(hook);
}

void ScanRunner::set_metadata_hook(std::function<void(const MetadataProgress&)> hook) {
    metadata_hook_ = std::move(hook);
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
    shared_->metadata_hook = metadata_hook_;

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
        ScanFlowControl control;
        control.scan.cancel = &shared->cancel;
        control.scan.on_progress = [&](const ScanProgress& progress) {
            report(&ScanRunner::progressed, progress);
        };
        control.scan.after_folder = shared->hook;
        control.scan.on_writing = [&](qsizetype count) { report(&ScanRunner::writing, count); };
        // The rows stay on the worker: the GUI thread needs only the counts.
        control.on_replaced = [&](const ScanRun& run) { report(&ScanRunner::replaced, run); };
        control.metadata.on_progress = [&](const MetadataProgress& progress) {
            report(&ScanRunner::metadata_progressed, progress);
            if (shared->metadata_hook) shared->metadata_hook(progress);
        };
        if (shared->metadata_hook)
            control.metadata.progress_interval = std::chrono::milliseconds(0);
        control.listening.on_progress = [&](const ListeningProgress& progress) {
            report(&ScanRunner::listening_progressed, progress);
        };
        control.on_phase = [&](ScanPhase phase) { report(&ScanRunner::phase_started, phase); };
        Outcome outcome = run_scan_flow(folders, db_path, std::move(control));
        return outcome;
    }));
}

}  // namespace tembrio
