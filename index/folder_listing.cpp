#include "index/folder_listing.h"

#include "common/utf8.h"

#ifdef _WIN32

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tembrio {

namespace fs = std::filesystem;

NativeString to_native_path(const QString& path) { return path.toStdWString(); }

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

std::size_t native_path_limit() { return MAX_PATH - 1; }

namespace {
bool separator_needed(const NativeString& folder) {
    const bool bare_drive = folder.size() == 2 && folder[1] == L':';
    return !folder.empty() && folder.back() != L'\\' && folder.back() != L'/' && !bare_drive;
}
}  // namespace

NativeString native_child_path(const NativeString& folder, NativeView name) {
    NativeString path = folder;
    if (separator_needed(folder)) path += L'\\';
    path += name;
    return path;
}

std::size_t native_child_path_length(const NativeString& folder, NativeView name) {
    return folder.size() + (separator_needed(folder) ? 1 : 0) + name.size();
}

bool is_native_folder(const NativeString& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

// The standard library's listing keeps what FindNextFile reported, so the kinds below cost no
// further call for plain entries. It gives folder junctions and other reparse points a type of
// their own; only a plain folder is entered.
bool list_folder(const NativeString& folder,
                 const std::function<void(NativeView name, EntryKind kind)>& visit) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const NativeString name = entry.path().filename().native();
        EntryKind kind = EntryKind::other;
        std::error_code type_ec;
        const fs::file_type own = entry.symlink_status(type_ec).type();
        if (!type_ec) {
            if (own == fs::file_type::directory) {
                kind = EntryKind::folder;
            } else if (own != fs::file_type::regular && entry.is_directory(type_ec)) {
                kind = EntryKind::linked_folder;
            }
        }
        visit(name, kind);
    }
    return !ec;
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
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString append_native_name(const QString& prefix, NativeView name) {
    if (!is_ascii_name(name)) return prefix + from_native_name(name);
    // One allocation; ASCII is Latin-1, which widens without decoding.
    return prefix + QLatin1StringView(name.data(), qsizetype(name.size()));
}

std::size_t native_child_path_length(const NativeString& folder, NativeView name) {
    return folder.size() + (!folder.empty() && folder.back() != '/' ? 1 : 0) + name.size();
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
