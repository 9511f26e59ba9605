#include "tests/support/cli_in_process.h"

#include <QDir>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "tests/support/environment.h"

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
        set_environment_variable(it->first.constData(), it->second);
    }
}

void ScopedEnvironment::set(const char* name, const std::optional<QString>& value) {
    saved_.emplace_back(QByteArray(name), environment_variable(name));
    set_environment_variable(name, value);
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
