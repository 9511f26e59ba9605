#include "index/instrument_files.h"

#include <QFileInfo>

namespace tembrio {

namespace {

// Index of the last separator of `path` in `style`, or -1.
qsizetype last_separator(const QString& path, PathStyle style) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (is_path_separator(path[i], style)) return i;
    }
    return -1;
}

// "D:" at the start of a Windows path.
bool starts_with_drive(const QString& path, PathStyle style) {
    return style == PathStyle::windows && path.size() >= 2 && path[1] == u':' &&
           is_ascii_letter(path[0]);
}

}  // namespace

QString containing_folder(const QString& path, PathStyle style) {
    const qsizetype at = last_separator(path, style);
    if (at < 0) return starts_with_drive(path, style) ? path.left(2) : QString();
    // The root of a drive or of the file system keeps its separator: "D:" alone would name the
    // drive's current folder, and "" no folder at all.
    if (at == 0) return path.left(1);
    if (at == 2 && starts_with_drive(path, style)) return path.left(3);
    return path.left(at);
}

QString preview_path(const QString& path, PathStyle style) {
    const qsizetype at = last_separator(path, style);
    qsizetype name_start = at + 1;
    if (at < 0 && starts_with_drive(path, style)) name_start = 2;
    if (name_start >= path.size()) return {};

    const QChar separator = at >= 0 ? path[at] : path_separator(style);
    return path.left(name_start) + QStringLiteral(".previews") + separator +
           QStringView(path).mid(name_start) + QStringLiteral(".ogg");
}

QString find_preview(const QString& path) {
    const QString preview = preview_path(path, host_path_style());
    if (preview.isEmpty()) return {};
    const QFileInfo info(preview);
    return info.isFile() ? preview : QString();
}

}  // namespace tembrio
