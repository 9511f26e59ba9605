#include "app/scan_runner.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "index/scan_flow.h"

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
        ScanRunControl control;
        control.cancel = &shared->cancel;
        control.on_progress = [&](const ScanProgress& progress) {
            report(&ScanRunner::progressed, progress);
        };
        control.after_folder = shared->hook;
        control.on_writing = [&](qsizetype count) { report(&ScanRunner::writing, count); };
        return perform_scan(folders, db_path, control);
    }));
}

}  // namespace tembrio
