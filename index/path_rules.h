#pragma once

#include "common/path_style.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace tembrio {

// Path rules of the library scan as pure text functions. The program uses the host's style;
// tests run the Windows rules (drive letters, "/" and "\" mixed, case-insensitive keys) on any
// host. Nothing here touches the file system, and links are never resolved.
// `path` made absolute against `cwd` (itself an absolute path of the same style) and
// normalised: separators unified ("\" on Windows), repeated separators, "." and ".." resolved,
// letter case kept. A drive-relative Windows path ("D:x") on another drive than `cwd` is taken
// relative to that drive's root.
QString absolute_normalized_path(const QString& path, const QString& cwd, PathStyle style);

// The found-path key: absolute_normalized_path, lower-cased as a whole on Windows.
QString found_path_key(const QString& path, const QString& cwd, PathStyle style);
// Host style, against the process's working folder.
QString found_path_key(const QString& path);

// The key of join_path(folder, name) given the key of `folder`, for one directory entry name
// (no separators, neither "." nor ".."). Cheaper than found_path_key on the joined text, and
// equal to it.
QString child_path_key(const QString& folder_key, QStringView name, PathStyle style);

// The lexical path of `path` relative to `start`, both made absolute against `cwd` and
// normalised; components compared case-insensitively on Windows. nullopt when the two lie on
// different drives or shares (Windows). "." when they are the same folder.
std::optional<QString> relative_path(const QString& path, const QString& start, const QString& cwd,
                                     PathStyle style);

// The path split at its last separator: the folder part (trailing separators removed unless it
// is a root) and the last component (empty when the path ends with a separator).
struct PathSplit {
    QString folder;
    QString last;
};
PathSplit split_path(const QString& path, PathStyle style);

// Program constant: the library of a file that lies directly in a root folder.
inline const QString DEFAULT_LIBRARY_NAME = QStringLiteral("Library");

// The library of a found file: the first component of its path relative to the scan folder when
// that relative path has at least two components; otherwise (also when no relative path exists)
// the name of the folder that holds the file, or "Library" when that name is empty.
QString detect_library_name(const QString& full_path, const QString& scan_root, PathStyle style,
                            const QString& cwd);
// Host style, against the process's working folder.
QString detect_library_name(const QString& full_path, const QString& scan_root);

}  // namespace tembrio
