#include "index/folder_listing.h"

#ifdef _WIN32

#include <algorithm>
#include <filesystem>
#include <system_error>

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

NativeString native_child_path(const NativeString& folder, NativeView name) {
    NativeString path = folder;
    const bool bare_drive = path.size() == 2 && path[1] == L':';
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && !bare_drive) path += L'\\';
    path += name;
    return path;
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
