#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "app/foreground_permission.h"

namespace tembrio {

SingleInstance::SingleInstance(const QString& data_folder, QObject* parent)
    : QObject(parent),
      lock_(QDir(data_folder).filePath(QStringLiteral("tembrio-window.lock"))),
      request_path_(QDir(data_folder).filePath(QStringLiteral("tembrio-window.show"))) {
    // No age makes a lock stale: only a holder that no longer runs gives it up.
    lock_.setStaleLockTime(0);
    first_ = lock_.tryLock(0) || lock_.error() != QLockFile::LockFailedError;
    if (!first_) return;
    // A request left for a program that has ended is not for this one.
    QFile::remove(request_path_);
    poll_.setInterval(REQUEST_POLL_MS);
    connect(&poll_, &QTimer::timeout, this, &SingleInstance::look_for_request);
    poll_.start();
}

bool SingleInstance::ask_first_to_show() {
    qint64 pid = 0;
    QString host;
    QString application;
    // Windows lets only the foreground program hand the foreground on: this one, just started
    // by the user, allows the first to take it.
    if (lock_.getLockInfo(&pid, &host, &application)) allow_foreground_for(pid);
    QFile request(request_path_);
    if (!request.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return request.write("show\n") == 5;
}

void SingleInstance::look_for_request() {
    if (!QFileInfo::exists(request_path_)) return;
    QFile::remove(request_path_);
    Q_EMIT show_requested();
}

void bring_to_front(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace tembrio
