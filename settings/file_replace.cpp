// The one place that knows how each platform replaces a file atomically.
#include "settings/file_replace.h"

#ifdef _WIN32
#include <QDir>
#include <QtGlobal>
#include <algorithm>

#include "common/windows_api.h"
#else
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <system_error>
#endif

namespace tembrio {

#ifdef _WIN32

namespace {

// A reader holding the target open: the file's own sharing mode refuses the rename.
bool is_held_by_another_handle(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace

std::optional<QString> replace_file(const QString& from, const QString& to,
                                    const std::function<void()>& before_retry) {
    const QString native_from = QDir::toNativeSeparators(from);
    const QString native_to = QDir::toNativeSeparators(to);
    // Waits of 5, 10, 20, 40, 80 ms, then 100 ms each: about a second in all.
    constexpr DWORD FIRST_WAIT_MS = 5;
    constexpr DWORD LONGEST_WAIT_MS = 100;
    constexpr DWORD TOTAL_WAIT_MS = 1000;
    DWORD waited = 0;
    DWORD wait = FIRST_WAIT_MS;
    for (;;) {
        // MoveFileExW with MOVEFILE_REPLACE_EXISTING is a rename within one volume: readers
        // see either the old or the new file.
        if (MoveFileExW(reinterpret_cast<LPCWSTR>(native_from.utf16()),
                        reinterpret_cast<LPCWSTR>(native_to.utf16()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return std::nullopt;
        }
        const DWORD error = GetLastError();
        if (!is_held_by_another_handle(error) || waited >= TOTAL_WAIT_MS) {
            return qt_error_string(static_cast<int>(error));
        }
        Sleep(wait);
        waited += wait;
        wait = std::min(wait * 2, LONGEST_WAIT_MS);
        if (before_retry) before_retry();
    }
}

#else

std::optional<QString> replace_file(const QString& from, const QString& to,
                                    const std::function<void()>&) {
    // rename(2) replaces an existing target atomically.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return std::nullopt;
    }
    const int error = errno;
    return QString::fromStdString(std::generic_category().message(error));
}

#endif

}  // namespace tembrio
