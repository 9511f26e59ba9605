#include "tests/support/cli_in_process.h"

#include <QDir>

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace tembrio::test {

ProcessRun run_cli_in_process(const QStringList& words) {
    cli::BufferConsole console;
    ProcessRun run;
    run.status = cli::run_cli(words, console);
    run.out = console.out_bytes;
    run.err = console.err_bytes;
    return run;
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restored in reverse, so a variable set twice gets its first saved value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            qputenv(it->first.constData(), *it->second);
        } else {
            qunsetenv(it->first.constData());
        }
    }
}

void ScopedEnvironment::set(const char* name, const std::optional<QString>& value) {
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name)) previous = qgetenv(name);
    saved_.emplace_back(QByteArray(name), previous);
    if (value) {
        qputenv(name, value->toLocal8Bit());
    } else {
        qunsetenv(name);
    }
}

ScopedWorkingFolder::ScopedWorkingFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    previous_ = QDir::currentPath();
    EXPECT_TRUE(QDir::setCurrent(folder)) << folder.toStdString();
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    if (!previous_.isEmpty()) QDir::setCurrent(previous_);
}

}  // namespace tembrio::test
