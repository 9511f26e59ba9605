#include "tests/support/file_links.h"

#include <QFileInfo>

#ifdef _WIN32

#include "common/windows_api.h"

#include <QDir>
#include <QStringList>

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

// Waits until `done` holds, for an effect of a Unix program run through Wine; false after ten
// seconds.
template <class Condition>
bool wait_until(Condition done) {
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    while (!done()) {
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(5);
    }
    return true;
}

// Under Wine a Unix link is what Windows programs see as a link (a folder link carries the
// reparse-point attribute), and Wine runs Unix programs. It gives no waitable handle for them,
// so the caller waits for the program's effect.
QString start_unix_program(const char* program, const QStringList& arguments) {
    const auto dos_name_of = reinterpret_cast<DosNameOf>(
        address_of(::GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name"));
    if (!dos_name_of) return QStringLiteral("not under Wine");
    WCHAR* dos_name = dos_name_of(program);
    if (!dos_name) return QStringLiteral("Wine shows no ") + QString::fromUtf8(program);
    const QString dos_program = QString::fromWCharArray(dos_name);
    ::HeapFree(::GetProcessHeap(), 0, dos_name);

    QString command = quoted(dos_program);
    for (const QString& argument : arguments) command += u' ' + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wide(dos_program), reinterpret_cast<LPWSTR>(command.data()), nullptr,
                          nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return QStringLiteral("cannot run %1: error %2")
            .arg(QString::fromUtf8(program))
            .arg(::GetLastError());
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return QString();
}

// The Unix path of `path` under Wine; empty elsewhere.
QString unix_path(const QString& path) {
    const auto unix_name_of = reinterpret_cast<UnixNameOf>(
        address_of(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
    if (!unix_name_of) return QString();
    char* name = unix_name_of(wide(QDir::toNativeSeparators(path)));
    if (!name) return QString();
    const QString text = QString::fromUtf8(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return text;
}

bool exists(const QString& native_path) {
    return ::GetFileAttributesW(wide(native_path)) != INVALID_FILE_ATTRIBUTES;
}

QString make_unix_link(const QString& target, const QString& link) {
    const QFileInfo link_info(link);
    const QString unix_target = unix_path(QFileInfo(target).absoluteFilePath());
    const QString unix_folder = unix_path(link_info.absolutePath());
    if (unix_target.isEmpty() || unix_folder.isEmpty()) return QStringLiteral("not under Wine");
    const QString started = start_unix_program(
        "/bin/ln", {QStringLiteral("-s"), unix_target, unix_folder + u'/' + link_info.fileName()});
    if (!started.isEmpty()) return started;
    const QString native_link = QDir::toNativeSeparators(link_info.absoluteFilePath());
    return wait_until([&] { return exists(native_link); }) ? QString()
                                                           : QStringLiteral("ln made no link");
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

bool remove_link(const QString& link) {
    const QString native_link = QDir::toNativeSeparators(QFileInfo(link).absoluteFilePath());
    if (!exists(native_link)) return true;
    // A folder link is removed as a folder, without touching what it points to.
    if (::RemoveDirectoryW(wide(native_link)) || ::DeleteFileW(wide(native_link))) {
        if (!exists(native_link)) return true;
    }
    const QString unix_link = unix_path(native_link);
    return !unix_link.isEmpty() &&
           start_unix_program("/bin/rm", {QStringLiteral("-f"), unix_link}).isEmpty() &&
           wait_until([&] { return !exists(native_link); });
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

bool remove_link(const QString& link) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(fs::path(link.toStdU16String()), ec);
    return !ec;
}

}  // namespace tembrio::test

#endif
