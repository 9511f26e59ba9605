#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

#include "tests/support/files.h"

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

// The same, with the output decoded from UTF-8.
struct TextRun {
    int status = -1;
    QString out;
    QString err;
};
TextRun as_text(const ProcessRun& run);

// An empty folder of the current test's name in the test program's data folder, made anew for
// each test; fails the test when it cannot be made.
QString fresh_folder_for_current_test();

// Runs `work` on a thread whose stack is `stack_bytes` (less than a Windows main thread's 1 MB)
// and waits for it; fails the test when it does not end within two minutes. Whatever runs there
// must not recurse once per level of its input.
void run_on_small_stack(const std::function<void()>& work, unsigned stack_bytes = 256 * 1024);

}  // namespace tembrio::test
