#include "tests/support/file_links.h"

#include <QFileInfo>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QDir>

namespace tembrio::test {

namespace {

LPCWSTR wide(const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); }

bool is_reparse_point(const QString& native_path) {
    const DWORD attributes = ::GetFileAttributesW(wide(native_path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine's own calls between Windows and Unix paths; absent on Windows.
using UnixNameOf = char*(__cdecl*)(LPCWSTR);
using DosNameOf = WCHAR*(__cdecl*)(const char*);

void* address_of(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

QString quoted(const QString& argument) { return u'"' + argument + u'"'; }

// Under Wine a Unix link is what Windows programs see as a link (a folder link carries the
// reparse-point attribute), and Wine runs Unix programs: ln makes it.
QString make_unix_link(const QString& target, const QString& link) {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32");
    const auto unix_name_of =
        reinterpret_cast<UnixNameOf>(address_of(kernel, "wine_get_unix_file_name"));
    const auto dos_name_of =
        reinterpret_cast<DosNameOf>(address_of(kernel, "wine_get_dos_file_name"));
    if (!unix_name_of || !dos_name_of) return QStringLiteral("not under Wine");
    auto unix_name = [&](const QString& path) {
        char* name = unix_name_of(wide(QDir::toNativeSeparators(path)));
        if (!name) return QString();
        const QString text = QString::fromUtf8(name);
        ::HeapFree(::GetProcessHeap(), 0, name);
        return text;
    };
    WCHAR* ln_name = dos_name_of("/bin/ln");
    if (!ln_name) return QStringLiteral("Wine shows no /bin/ln");
    const QString ln = QString::fromWCharArray(ln_name);
    ::HeapFree(::GetProcessHeap(), 0, ln_name);

    const QFileInfo link_info(link);
    const QString unix_target = unix_name(QFileInfo(target).absoluteFilePath());
    const QString unix_folder = unix_name(link_info.absolutePath());
    if (unix_target.isEmpty() || unix_folder.isEmpty()) return QStringLiteral("no Unix path");
    QString command = quoted(ln) + QStringLiteral(" -s ") + quoted(unix_target) + u' ' +
                      quoted(unix_folder + u'/' + link_info.fileName());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wide(ln), reinterpret_cast<LPWSTR>(command.data()), nullptr, nullptr,
                          FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return QStringLiteral("cannot run ln: error %1").arg(::GetLastError());
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status == 0 ? QString() : QStringLiteral("ln failed with %1").arg(status);
}

}  // namespace

QString make_link(const QString& target, const QString& link) {
    const QString native_target = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    const QString native_link = QDir::toNativeSeparators(QFileInfo(link).absoluteFilePath());
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (QFileInfo(target).isDir()) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    // Windows makes links for administrators and in developer mode. Wine 8 reports success
    // without making anything, so the result is checked on the file system.
    if (::CreateSymbolicLinkW(wide(native_link), wide(native_target), flags) &&
        QFileInfo(link).isSymLink()) {
        return QString();
    }
    const QString unix_reason = make_unix_link(target, link);
    if (unix_reason.isEmpty()) {
        if (is_reparse_point(native_link) || QFileInfo(link).isFile()) return QString();
        return QStringLiteral("the link made by ln does not show");
    }
    return QStringLiteral("symbolic links need developer mode or administrator rights (") +
           unix_reason + u')';
}

}  // namespace tembrio::test

#else  // POSIX

#include <filesystem>
#include <system_error>

namespace tembrio::test {

QString make_link(const QString& target, const QString& link) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_symlink(fs::path(target.toStdU16String()), fs::path(link.toStdU16String()), ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

}  // namespace tembrio::test

#endif
