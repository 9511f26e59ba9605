#include "tests/kontakt/kontakt_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

namespace tembrio::test {

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value) {
        qputenv(name, value->toUtf8());
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        qputenv(name_.constData(), old_);
    } else {
        qunsetenv(name_.constData());
    }
}

ScopedCurrentDir::ScopedCurrentDir(const QString& folder) : old_(QDir::currentPath()) {
    QDir::setCurrent(folder);
}

ScopedCurrentDir::~ScopedCurrentDir() { QDir::setCurrent(old_); }

namespace {

// Single quotes for the shell: the text as one word, whatever it holds.
QByteArray shell_quote(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace("'", "'\\''");
    return "'" + bytes + "'";
}

}  // namespace

bool write_bytes(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool write_argument_recorder(const QString& path, const QString& out_path) {
    const QByteArray out = shell_quote(out_path);
    const QByteArray part = shell_quote(out_path + QStringLiteral(".part"));
    const QByteArray script =
        "#!/bin/sh\n"
        "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " +
        part + "\nmv " + part + " " + out + "\n";
    return write_bytes(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

bool write_call_recorder(const QString& path, const QString& folder) {
    const QByteArray dir = shell_quote(folder);
    const QByteArray script =
        "#!/bin/sh\n"
        "f=" +
        dir +
        "/$$\n"
        "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > "
        "\"$f.part\"\n"
        "mv \"$f.part\" \"$f.call\"\n";
    return QDir().mkpath(folder) && write_bytes(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList call_files(const QString& folder) {
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.call")}, QDir::Files, QDir::Name)) {
        files.append(dir.filePath(name));
    }
    return files;
}

bool wait_for_file(const QString& path) {
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

QStringList read_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

}  // namespace tembrio::test
