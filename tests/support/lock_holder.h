#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tembrio::test {

// Runs tembrio-test-hold-lock on `db_path`: while the object lives, another process holds an
// exclusive lock on the file. locked() tells whether the lock was taken (it waits for the
// helper's word, not for a time). With `hold_ms` the helper drops the lock by itself after that
// long, as a writer's commit ends while the reader waits.
class LockHolder {
public:
    explicit LockHolder(const QString& db_path, int hold_ms = -1) {
        QStringList arguments{db_path};
        if (hold_ms >= 0) arguments.append(QString::number(hold_ms));
        process_.start(QCoreApplication::applicationDirPath() + "/tembrio-test-hold-lock",
                       arguments);
        if (!process_.waitForStarted()) return;
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000)) return;  // ended, or no word at all
        }
        // Windows writes the line break of a text-mode stream as CR LF.
        locked_ = process_.readLine().trimmed() == "locked";
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return locked_; }
    QString error() const { return QString::fromUtf8(process_.readAllStandardError()); }

    // Ends the helper, which drops the lock; true when it ended normally.
    bool release() {
        if (process_.state() == QProcess::NotRunning) return process_.exitCode() == 0;
        process_.closeWriteChannel();
        const bool ended = process_.waitForFinished(30000);
        if (!ended) process_.kill();
        locked_ = false;
        return ended && process_.exitCode() == 0;
    }

private:
    mutable QProcess process_;
    bool locked_ = false;
};

}  // namespace tembrio::test
