#include "index/folder_listing.h"

#include "common/utf8.h"

namespace tembrio {

QString extended_length_path(const QString& full_path) {
    if (full_path.startsWith(QLatin1String("\\\\?\\")) ||
        full_path.startsWith(QLatin1String("\\\\.\\"))) {
        return full_path;
    }
    if (full_path.startsWith(QLatin1String("\\\\"))) {
        return QLatin1String("\\\\?\\UNC\\") + QStringView(full_path).sliced(2);
    }
    return QLatin1String("\\\\?\\") + full_path;
}

bool is_link_reparse_tag(std::uint32_t tag) {
    constexpr std::uint32_t NAME_SURROGATE = 0x20000000;
    return tag == 0 || (tag & NAME_SURROGATE) != 0;
}

std::optional<FileStatus> native_file_status(const NativeString& folder, NativeView name) {
    return native_status(native_child_path(folder, name).c_str());
}

}  // namespace tembrio

#ifdef _WIN32

#include <QDir>
#include <algorithm>
#include <cwchar>
#include <memory>

#include "common/windows_api.h"

namespace tembrio {

namespace {

struct CloseFind {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

struct CloseFile {
    void operator()(HANDLE file) const { ::CloseHandle(file); }
};

bool is_dot_or_dot_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Follows links: a junction or folder link whose target is a folder counts as a folder.
bool names_folder(const wchar_t* path) {
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A link's own attributes say nothing of its target; opening it follows it.
    const HANDLE opened =
        ::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const std::unique_ptr<void, CloseFile> target(opened);
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(target.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The kind from what the listing reports: no call per entry except for links to folders,
// whose target is checked.
EntryKind kind_of(const NativeString& folder, const WIN32_FIND_DATAW& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return EntryKind::other;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !is_link_reparse_tag(entry.dwReserved0)) {
        return EntryKind::folder;
    }
    const NativeString target = native_child_path(folder, entry.cFileName);
    return names_folder(target.c_str()) ? EntryKind::linked_folder : EntryKind::other;
}

}  // namespace

// The extended form of the full path: the walk reaches folders of any depth.
NativeString to_native_path(const QString& path) {
    const NativeString given = QDir::toNativeSeparators(path).toStdWString();
    if (given.empty()) return given;
    NativeString full(given.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (size == 0) return given;
        if (size < full.size()) {
            full.resize(size);
            break;
        }
        full.resize(size);  // too small: `size` counts the terminating NUL
    }
    return extended_length_path(QString::fromStdWString(full)).toStdWString();
}

QString from_native_name(NativeView name) {
    // Copied unit for unit: decoding as UTF-16 (fromWCharArray) drops a U+FEFF at the start.
    static_assert(sizeof(wchar_t) == sizeof(QChar));
    return QString(reinterpret_cast<const QChar*>(name.data()), qsizetype(name.size()));
}

QString append_native_name(const QString& prefix, NativeView name) {
    return prefix +
           QStringView(reinterpret_cast<const char16_t*>(name.data()), qsizetype(name.size()));
}

bool is_ascii_name(NativeView name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; });
}

bool is_storable_name(NativeView name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return false;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
    }
    return true;
}

// The extended path form's limit: the walk reaches every folder through it.
std::size_t native_path_limit() { return 32767 - 1; }

NativeString native_child_path(const NativeString& folder, NativeView name) {
    NativeString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    const bool bare_drive = path.size() == 2 && path[1] == L':';
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && !bare_drive) path += L'\\';
    path += name;
    return path;
}

std::size_t native_child_path_length(const NativeString& folder, NativeView name) {
    const bool bare_drive = folder.size() == 2 && folder[1] == L':';
    const bool separator =
        !folder.empty() && folder.back() != L'\\' && folder.back() != L'/' && !bare_drive;
    return folder.size() + (separator ? 1 : 0) + name.size();
}

bool is_native_folder(const NativeString& path) { return names_folder(path.c_str()); }

bool list_folder(const NativeString& folder,
                 const std::function<void(NativeView name, EntryKind kind)>& visit) {
    const NativeString pattern = native_child_path(folder, L"*");
    WIN32_FIND_DATAW entry;
    const HANDLE first =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    // No match at all: an empty drive root (other folders list "." and "..").
    if (first == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    const std::unique_ptr<void, CloseFind> find(first);
    do {
        if (is_dot_or_dot_dot(entry.cFileName)) continue;
        visit(NativeView(entry.cFileName, std::wcslen(entry.cFileName)), kind_of(folder, entry));
    } while (::FindNextFileW(first, &entry));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace tembrio

#else  // POSIX

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tembrio {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The kind from the entry's type as the listing reports it; the file is asked only for links
// and for file systems that report no type.
EntryKind kind_of(int folder_fd, const dirent& entry) {
    unsigned char type = entry.d_type;
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return EntryKind::other;
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return EntryKind::folder;
    if (type == DT_LNK && ::fstatat(folder_fd, entry.d_name, &info, 0) == 0 &&
        S_ISDIR(info.st_mode)) {
        return EntryKind::linked_folder;
    }
    return EntryKind::other;
}

}  // namespace

// Eight bytes at a time: file names are short, and most are ASCII.
bool is_ascii_name(NativeView name) {
    const char* p = name.data();
    size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; left > 0; ++p, --left) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

bool is_storable_name(NativeView name) {
    return is_ascii_name(name) || is_valid_utf8(std::string_view(name.data(), name.size()));
}

std::size_t native_path_limit() { return PATH_MAX - 1; }

NativeString to_native_path(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return NativeString(bytes.constData(), size_t(bytes.size()));
}

// File names are UTF-8, as Qt takes them; most are ASCII, which widens faster.
QString from_native_name(NativeView name) {
    if (is_ascii_name(name)) return QString::fromLatin1(name.data(), qsizetype(name.size()));
    return text_from_utf8(name);
}

QString append_native_name(const QString& prefix, NativeView name) {
    if (!is_ascii_name(name)) return prefix + from_native_name(name);
    // One allocation; ASCII is Latin-1, which widens without decoding.
    return prefix + QLatin1StringView(name.data(), qsizetype(name.size()));
}

NativeString native_child_path(const NativeString& folder, NativeView name) {
    NativeString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::size_t native_child_path_length(const NativeString& folder, NativeView name) {
    return folder.size() + (!folder.empty() && folder.back() != '/' ? 1 : 0) + name.size();
}

bool is_native_folder(const NativeString& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// Opens a folder for listing; a path too long for one call is opened a part at a time, each
// part relative to the folder the previous one opened. -1 on failure.
int open_folder(const NativeString& path) {
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (path.size() <= native_path_limit()) return ::open(path.c_str(), FLAGS);
    int fd = AT_FDCWD;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.size();
        if (end - start > native_path_limit()) {
            end = path.rfind('/', start + native_path_limit());
            if (end == NativeString::npos || end <= start) end = start + 1;  // the root "/"
        }
        const NativeString part = path.substr(start, end - start);
        const int next = ::openat(fd, part.c_str(), FLAGS);
        if (fd != AT_FDCWD) ::close(fd);
        if (next < 0) return -1;
        fd = next;
        start = end;
        while (start < path.size() && path[start] == '/') ++start;
    }
    return fd;
}

}  // namespace

bool list_folder(const NativeString& folder,
                 const std::function<void(NativeView name, EntryKind kind)>& visit) {
    const int folder_fd = open_folder(folder);
    if (folder_fd < 0) return false;
    const std::unique_ptr<DIR, CloseDir> dir(::fdopendir(folder_fd));
    if (!dir) {
        ::close(folder_fd);
        return false;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) return errno == 0;  // the end, or a failure to read further
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        visit(NativeView(entry->d_name, std::strlen(entry->d_name)), kind_of(fd, *entry));
    }
}

}  // namespace tembrio

#endif
