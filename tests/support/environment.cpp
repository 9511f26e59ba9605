#include "tests/support/environment.h"

#include <QtGlobal>

#ifdef _WIN32
#include <cstdlib>
#include <string>
#endif

namespace tembrio::test {

void set_environment_variable(const char* name, const std::optional<QString>& value) {
#ifdef _WIN32
    const std::wstring wide_name = QString::fromLatin1(name).toStdWString();
    const std::wstring wide_value = value ? value->toStdWString() : std::wstring();
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
#else
    if (value) {
        qputenv(name, value->toUtf8());
    } else {
        qunsetenv(name);
    }
#endif
}

std::optional<QString> environment_variable(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
}

}  // namespace tembrio::test
