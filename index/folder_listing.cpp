#include "index/folder_listing.h"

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

}  // namespace tembrio

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QDir>
#include <algorithm>
#include <cwchar>
#include <memory>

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
    return QString::fromWCharArray(name.data(), qsizetype(name.size()));
}

QString append_native_name(const QString& prefix, NativeView name) {
    return prefix +
           QStringView(reinterpret_cast<const char16_t*>(name.data()), qsizetype(name.size()));
}

bool is_ascii_name(NativeView name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; });
}

NativeString native_child_path(const NativeString& folder, NativeView name) {
    NativeString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    const bool bare_drive = path.size() == 2 && path[1] == L':';
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && !bare_drive) path += L'\\';
    path += name;
    return path;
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
#include <sys/stat.h>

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

NativeString to_native_path(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return NativeString(bytes.constData(), size_t(bytes.size()));
}

// File names are UTF-8, as Qt takes them; most are ASCII, which widens faster.
QString from_native_name(NativeView name) {
    if (is_ascii_name(name)) return QString::fromLatin1(name.data(), qsizetype(name.size()));
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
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

bool is_native_folder(const NativeString& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool list_folder(const NativeString& folder,
                 const std::function<void(NativeView name, EntryKind kind)>& visit) {
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) return false;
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
