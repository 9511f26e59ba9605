/*
 * Lets a test run a fake Kontakt and read back what it received, and puts the environment and
 * working folder back afterwards. A recorder is a copied program plus a small text file beside it
 * holding the mode and the target, so it is written before the program starts. A test then calls
 * wait_for_file before read_lines, which gives up at once on a missing file.
 */
#include "tests/kontakt/kontakt_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include "tests/support/environment.h"

namespace tembrio::test {

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qEnvironmentVariable(name)) {
    set_environment_variable(name_.constData(), value);
}

ScopedEnv::~ScopedEnv() {
    // An unset variable and an empty one both leave old_ empty; had_ tells them apart, so an unset
    // one is unset again.
    set_environment_variable(name_.constData(), had_ ? std::optional<QString>(old_) : std::nullopt);
}

ScopedCurrentDir::ScopedCurrentDir(const QString& folder) : old_(QDir::currentPath()) {
    QDir::setCurrent(folder);
}

ScopedCurrentDir::~ScopedCurrentDir() { QDir::setCurrent(old_); }

namespace {

QString fake_kontakt_program() {
    return QCoreApplication::applicationDirPath() + u'/' +
           program_file_name(QStringLiteral("tembrio_fake_kontakt"));
}

// A copy of the fake Kontakt at `path` that records to `where` in `mode`. A copy already there
// is kept, as Windows does not replace a program that may still be running.
bool write_recorder(const QString& path, const char* mode, const QString& where) {
    const QString program = fake_kontakt_program();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QFileInfo existing(path);
    // Equal size counts as the same program, so a second call for this path changes only the
    // record file. Any other file is removed first, since QFile::copy does not overwrite.
    if (!existing.exists() || existing.size() != QFileInfo(program).size()) {
        QFile::remove(path);
        if (!QFile::copy(program, path)) return false;
    }
    return write_bytes(path + QStringLiteral(".record"),
                       QByteArray(mode) + '\n' + where.toUtf8() + '\n');
}

}  // namespace

QString program_file_name(const QString& stem) {
#ifdef _WIN32
    return stem + QStringLiteral(".exe");
#else
    return stem;
#endif
}

bool write_argument_recorder(const QString& path, const QString& out_path) {
    return write_recorder(path, "file", out_path);
}

bool write_call_recorder(const QString& path, const QString& folder) {
    return QDir().mkpath(folder) && write_recorder(path, "folder", folder);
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
        // Checked only after the file was found absent, so a file present at the start succeeds
        // without sleeping.
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

QStringList read_lines(const QString& path) {
    QFile file(path);
    // A file the fake has just renamed into place can refuse to open for a moment under Wine.
    QDeadlineTimer deadline(5000);
    while (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) || deadline.hasExpired()) return {};
        QThread::msleep(20);
    }
    QString text = QString::fromUtf8(file.readAll());
    // Only one line break goes, so an empty last argument survives: "1\n\n" becomes "1\n" and
    // splits into "1" and an empty string.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QString kontakt_argument_for(QString path) {
#ifdef _WIN32
    path.replace(u'/', u'\\');
#endif
    return path;
}

}  // namespace tembrio::test
