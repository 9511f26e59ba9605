#include "common/executable_location.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include "common/windows_api.h"

#include <iterator>
#else
#include <filesystem>
#include <system_error>
#endif

namespace tembrio {

QString executable_directory() {
#ifdef _WIN32
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return {};
    return QFileInfo(QString::fromWCharArray(buffer, int(length))).absolutePath();
#else
    // Linux names the executable through procfs; elsewhere this fails and the caller falls back.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return QFileInfo(QString::fromStdString(exe.string())).absolutePath();
#endif
}

}  // namespace tembrio
