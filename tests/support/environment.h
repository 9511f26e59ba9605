#pragma once

#include <QString>
#include <optional>

namespace tembrio::test {

// Sets (a value) or removes (nullopt) an environment variable of this process, every character
// kept: Qt 6.4's qputenv takes bytes, which Windows reads in the ANSI code page, so Windows gets
// the wide call. An empty value removes the variable on Windows.
void set_environment_variable(const char* name, const std::optional<QString>& value);

// The variable's value, or nullopt when it is not set.
std::optional<QString> environment_variable(const char* name);

}  // namespace tembrio::test
