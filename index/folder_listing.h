#pragma once

// The one platform unit of the scan: lists the entries of one folder in the order the file
// system gives them, with what the listing already knows about each entry's kind.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/mapped_file.h"

namespace tembrio {

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeView = std::basic_string_view<NativeChar>;

enum class EntryKind {
    folder,         // a plain folder: entered by the walk
    linked_folder,  // a link (or Windows junction) to a folder: neither entered nor a file
    other,          // anything else: a file, a link to a file, a dangling link, a device...
};

// Windows rules of the listing, pure so that every platform tests them.
//
// The extended form of a full Windows path: "C:\Lib" gives "\\?\C:\Lib", "\\server\share" gives
// "\\?\UNC\server\share". The wide calls take it at any length, whatever the system's long-path
// setting. A path already in extended or device form is kept.
QString extended_length_path(const QString& full_path);
// Whether a folder with the reparse-point attribute and this reparse tag is a link (symbolic
// link, junction): a name-surrogate tag. Cloud placeholders, deduplicated or compressed folders
// carry other tags and are plain folders. A listing that gives no tag (0: Wine's) leaves only
// the attribute, so the folder counts as a link.
bool is_link_reparse_tag(std::uint32_t tag);

// The folder's own path as the file system takes it, and back.
NativeString to_native_path(const QString& path);
QString from_native_name(NativeView name);

// Whether every character of the name is ASCII.
bool is_ascii_name(NativeView name);

// Whether a name can be stored as text and still name the same entry: on POSIX its bytes are
// strict UTF-8 (other bytes would be stored as U+FFFD, naming no file, and two such names
// could become one); on Windows it holds no unpaired surrogate.
bool is_storable_name(NativeView name);

// The longest path, in native characters, that the system's file functions take: PATH_MAX - 1
// bytes on POSIX; on Windows, where the walk goes through the extended "\\?\" form, that
// form's 32766 characters. A file whose path is longer is not indexed.
std::size_t native_path_limit();

// `prefix` followed by an entry name, made in one step where the name needs no decoding.
QString append_native_name(const QString& prefix, NativeView name);

// `folder` joined with one entry name, for listing that entry in turn.
NativeString native_child_path(const NativeString& folder, NativeView name);
// The length of native_child_path(folder, name), without making it.
std::size_t native_child_path_length(const NativeString& folder, NativeView name);

// The status of the entry `name` of `folder` (size, time of change, whether it is a plain file),
// following links: one call to the file system. None when it cannot be looked at.
std::optional<FileStatus> native_file_status(const NativeString& folder, NativeView name);

// Whether `path` names a folder, following links.
bool is_native_folder(const NativeString& path);

// Calls `visit` for every entry of `folder` except "." and "..", in file-system order. Returns
// false when the folder cannot be opened or not be listed to its end; entries visited before
// the failure were visited. On POSIX a folder whose path is beyond native_path_limit() is still
// listed, by opening it a part of its path at a time.
bool list_folder(const NativeString& folder,
                 const std::function<void(NativeView name, EntryKind kind)>& visit);

}  // namespace tembrio
