// The one place that knows how each platform replaces a file atomically.
#include "settings/file_replace.h"

#ifdef _WIN32
#include <QDir>
#include <QtGlobal>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <system_error>
#endif

namespace tembrio {

#ifdef _WIN32

std::optional<QString> replace_file(const QString& from, const QString& to) {
    const QString native_from = QDir::toNativeSeparators(from);
    const QString native_to = QDir::toNativeSeparators(to);
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING is a rename within one volume: readers see
    // either the old or the new file.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(native_from.utf16()),
                    reinterpret_cast<LPCWSTR>(native_to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::nullopt;
    }
    return qt_error_string(static_cast<int>(GetLastError()));
}

#else

std::optional<QString> replace_file(const QString& from, const QString& to) {
    // rename(2) replaces an existing target atomically.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return std::nullopt;
    }
    const int error = errno;
    return QString::fromStdString(std::generic_category().message(error));
}

#endif

}  // namespace tembrio
