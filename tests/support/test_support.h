#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tembrio::test {

// Writes `bytes` to `path`, creating missing parent folders; fails the test on error.
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

// The source tree root (TEMBRIO_SOURCE_DIR, set by ctest).
QString source_dir();

// What a program run to its end printed and returned; status -1 when it crashed or hung.
struct ProcessRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments` and waits for its end, failing the test when it does not end
// within a minute.
ProcessRun run_program(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       const QString& working_folder = QString());

// tembrio-cli, built beside the test programs.
QString cli_program();

}  // namespace tembrio::test
