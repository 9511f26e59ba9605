#include "common/regular_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "common/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tembrio {

#ifdef _WIN32

RegularFileOpen open_regular_file(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    if (path.isEmpty()) return RegularFileOpen::cannot_open;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder is not opened at all; a named pipe or a device
    // is, and its type says so before anything is read from it.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? RegularFileOpen::not_a_file
                   : RegularFileOpen::cannot_open;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return RegularFileOpen::not_a_file;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return RegularFileOpen::cannot_open;
    }
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return RegularFileOpen::cannot_open;
    }
    return RegularFileOpen::opened;
}

#else

RegularFileOpen open_regular_file(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    if (path.isEmpty()) return RegularFileOpen::cannot_open;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting for one; O_NOCTTY keeps
    // a terminal from becoming the process's own.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        struct stat st {};
        return ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)
                   ? RegularFileOpen::not_a_file
                   : RegularFileOpen::cannot_open;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return RegularFileOpen::not_a_file;
    }
    // A regular file reads the same either way; the flag is cleared so no read of a file on an
    // unusual file system ever answers "try again".
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFileOpen::cannot_open;
    }
    return RegularFileOpen::opened;
}

#endif

}  // namespace tembrio
