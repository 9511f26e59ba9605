/*
 * Maps whole files read-only and reads file status, with one implementation for Windows and one
 * for POSIX behind the same functions. Opening takes the size from the open handle, maps the bytes
 * and then closes the file, since the mapping lives on without it; the destructor releases what
 * was stored. Status queries go by path instead, convert it to the system's form, and keep the
 * time in native units until changed_ms converts it.
 */
#include "common/mapped_file.h"

#ifdef _WIN32
#include "common/windows_api.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QFile>

namespace tembrio {

#ifdef _WIN32

std::unique_ptr<MappedFile> MappedFile::open(const QString& path) {
    const std::wstring name = path.toStdWString();
    // Others may read the file, rename it or mark it for deletion while it is mapped.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without FILE_SHARE_WRITE the open fails if someone has the file open for writing, and no one
    // can start until the handle closes, so the size read below still holds when the mapping is
    // made.
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        std::uint64_t(size.QuadPart) > SIZE_MAX) {
        CloseHandle(file);
        return nullptr;
    }
    std::unique_ptr<MappedFile> out(new MappedFile());
    out->size_ = std::size_t(size.QuadPart);
    // Windows refuses to map an empty file, so this counts as success with null data, and the
    // destructor finds nothing to release.
    if (out->size_ == 0) {
        CloseHandle(file);
        return out;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);  // the mapping keeps the file open
    // Failure is null here, not INVALID_HANDLE_VALUE as with CreateFileW.
    if (mapping == nullptr) return nullptr;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        CloseHandle(mapping);
        return nullptr;
    }
    out->data_ = static_cast<const unsigned char*>(view);
    out->handle_ = reinterpret_cast<std::intptr_t>(mapping);
    return out;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<FileStatus> file_status(const QString& path) {
    return native_status(path.toStdWString().c_str());
}

std::optional<FileStatus> native_status(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return std::nullopt;
    FileStatus stamp;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967297 + 4 = 4294967301.
    stamp.size = std::int64_t(std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    stamp.changed = std::int64_t(std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                 data.ftLastWriteTime.dwLowDateTime);
    stamp.regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return stamp;
}

std::int64_t FileStatus::changed_ms() const {
    // 100-nanosecond ticks from 1601 to 1970.
    constexpr std::int64_t EPOCH_TICKS = 116444736000000000LL;
    return (changed - EPOCH_TICKS) / 10000;
}

#else

std::unique_ptr<MappedFile> MappedFile::open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<MappedFile> out(new MappedFile());
    out->size_ = std::size_t(st.st_size);
    // mmap rejects a length of zero, so an empty file keeps null data and is still a success.
    if (out->size_ > 0) {
        void* view = ::mmap(nullptr, out->size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        out->data_ = static_cast<const unsigned char*>(view);
    }
    ::close(fd);  // the mapping stays without it
    return out;
}

MappedFile::~MappedFile() {
    // munmap needs the mapped length, so size_ must stay as open set it.
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

std::optional<FileStatus> file_status(const QString& path) {
    return native_status(QFile::encodeName(path).constData());
}

std::optional<FileStatus> native_status(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return std::nullopt;
    FileStatus stamp;
    stamp.size = std::int64_t(st.st_size);
#ifdef __APPLE__
    stamp.changed = std::int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    stamp.changed = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    stamp.regular = S_ISREG(st.st_mode);
    return stamp;
}

std::int64_t FileStatus::changed_ms() const {
    // Whole seconds (rounded down) and the milliseconds of the nanoseconds after them.
    std::int64_t seconds = changed / 1000000000;
    std::int64_t nanoseconds = changed % 1000000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For changed
    // = -1 this turns 0 s and -1 ns into -1 s and 999999999 ns, giving -1000 + 999 = -1 ms.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    return seconds * 1000 + nanoseconds / 1000000;
}

#endif

}  // namespace tembrio
