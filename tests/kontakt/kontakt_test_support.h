#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "tests/support/files.h"

// Helpers for the Kontakt tests; free of GoogleTest so the window tests share them.
namespace tembrio::test {

// Sets or unsets an environment variable for the life of the object and restores the value it
// had before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    bool had_ = false;
    QString old_;
};

// Makes `folder` the working folder for the life of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& folder);
    ~ScopedCurrentDir();

private:
    QString old_;
};

// `stem` as the file name of a program: "stem.exe" on Windows.
QString program_file_name(const QString& stem);

// Puts a copy of the fake Kontakt (a test program built beside the tests) at `path`, recording
// to `out_path`: the number of arguments it received, then each argument on its own line. The
// file appears complete or not at all. On Windows `path` must end with ".exe" to be run.
bool write_argument_recorder(const QString& path, const QString& out_path);

// Like write_argument_recorder, but every run writes its own file "<pid>.call" in `folder`, so
// a test can count the processes that were started.
bool write_call_recorder(const QString& path, const QString& folder);

// The files written by a call recorder in `folder`, in name order.
QStringList call_files(const QString& folder);

// Waits until `path` exists (for a process started in the background); false after a generous
// time-out.
bool wait_for_file(const QString& path);

// Lines of a recorder's output file, without the final line break.
QStringList read_lines(const QString& path);

// The argument a started Kontakt receives for the instrument `path` on this host: on Windows the
// path with every "/" a "\", elsewhere the path unchanged.
QString kontakt_argument_for(QString path);

}  // namespace tembrio::test
