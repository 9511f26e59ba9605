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
        ScanRunControl control;
        control.cancel = &shared->cancel;
        control.on_progress = [&](const ScanProgress& progress) {
            report(&ScanRunner::progressed, progress);
        };
        control.after_folder = shared->hook;
        control.on_writing = [&](qsizetype count) { report(&ScanRunner::writing, count); };
        Outcome outcome;
        outcome.scan = perform_scan(folders, db_path, control);
        if (outcome.scan.kind != ScanJobResult::Kind::written) return outcome;

        // The rows stay on the worker: the GUI thread needs only the counts.
        std::vector<SoundEntry> found = std::move(outcome.scan.found);
        outcome.scan.found.clear();
        // The rows kept for missing scan folders (the last ones) name files not there to read.
        found.resize(found.size() - std::size_t(outcome.scan.kept));
        report(&ScanRunner::replaced, outcome.scan);

        MetadataControl metadata;
        metadata.cancel = &shared->cancel;
        metadata.on_progress = [&](const MetadataProgress& progress) {
            report(&ScanRunner::metadata_progressed, progress);
            if (shared->metadata_hook) shared->metadata_hook(progress);
        };
        if (shared->metadata_hook) metadata.progress_interval = std::chrono::milliseconds(0);
        try {
            outcome.metadata.outcome = run_metadata_phase(db_path, found, folders, metadata);
            outcome.metadata.kind = outcome.metadata.outcome.cancelled
                                        ? MetadataRun::Kind::cancelled
                                        : MetadataRun::Kind::done;
        } catch (const std::exception& e) {
            outcome.metadata.kind = MetadataRun::Kind::failed;
            outcome.metadata.error = QString::fromUtf8(e.what());
        }
        if (outcome.metadata.kind == MetadataRun::Kind::cancelled) return outcome;

        ListeningControl listening;
        listening.cancel = &shared->cancel;
        listening.on_progress = [&](const ListeningProgress& progress) {
            report(&ScanRunner::listening_progressed, progress);
        };
        MetadataRun& run = outcome.metadata;
        try {
            run.listening = run_listening_phase(db_path, found, listening);
            run.listening_kind = run.listening.cancelled ? MetadataRun::ListeningKind::cancelled
                                                         : MetadataRun::ListeningKind::done;
        } catch (const std::exception& e) {
            run.listening_kind = MetadataRun::ListeningKind::failed;
            run.listening_error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
}

}  // namespace tembrio
