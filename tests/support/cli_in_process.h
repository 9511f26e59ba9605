#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace tembrio::test {

// Runs tembrio-cli's command table in this process with the words after the program name, as
// the program would, on this test program's data folder; what it wrote to its two streams and
// its exit status.
ProcessRun run_cli_in_process(const QStringList& words);

// Sets (a value) or removes (nullopt) environment variables until the end of the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();
    void set(const char* name, const std::optional<QString>& value);

private:
    std::vector<std::pair<QByteArray, std::optional<QString>>> saved_;
};

// Makes `folder` the working folder until the end of the scope; an empty text changes nothing.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const QString& folder);
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    ~ScopedWorkingFolder();

private:
    QString previous_;
};

}  // namespace tembrio::test
