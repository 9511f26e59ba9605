/*
 * Joins, displays and compares paths purely as text, without asking the file system. The rules
 * follow the PathStyle argument rather than the build platform; only host_path_style, and the
 * one-argument native_path through it, depend on the host. In the POSIX style native_path and
 * scan_folder_list_key return their text unchanged.
 */
#include "common/path_style.h"

#include "common/text_rules.h"

namespace tembrio {

PathStyle host_path_style() {
#ifdef Q_OS_WIN
    return PathStyle::windows;
#else
    return PathStyle::posix;
#endif
}

QChar path_separator(PathStyle style) {
    return style == PathStyle::windows ? QLatin1Char('\\') : QLatin1Char('/');
}

bool is_path_separator(QChar c, PathStyle style) {
    return c == u'/' || (style == PathStyle::windows && c == u'\\');
}

bool is_ascii_letter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

QString join_path(const QString& folder, QStringView name, PathStyle style) {
    if (folder.isEmpty()) return name.toString();
    const bool ends_with_separator = is_path_separator(folder.back(), style);
    const bool bare_drive = style == PathStyle::windows && folder.size() == 2 &&
                            folder[1] == u':' && is_ascii_letter(folder[0]);
    if (ends_with_separator || bare_drive) return folder + name;
    return folder + path_separator(style) + name;
}

QString native_path(const QString& path, PathStyle style) {
    if (style == PathStyle::posix) return path;
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return native;
}

QString native_path(const QString& path) { return native_path(path, host_path_style()); }

QString scan_folder_list_key(const QString& folder, PathStyle style) {
    if (style == PathStyle::posix) return folder;
    QString key;
    key.reserve(folder.size());
    qsizetype i = 0;
    // A share or device path ("\\server\share", "\\?\D:\...") keeps its two leading separators.
    if (folder.size() >= 2 && is_path_separator(folder[0], style) &&
        is_path_separator(folder[1], style)) {
        // The two separators are written up front because the loop below would collapse them into
        // one. It also drops further ones that follow: "//server//share/" ends as
        // "\\server\share".
        key += QStringLiteral("\\\\");
        i = 2;
    }
    for (; i < folder.size(); ++i) {
        if (!is_path_separator(folder[i], style)) {
            key += folder[i];
        } else if (key.isEmpty() || key.back() != u'\\') {
            key += u'\\';
        }
    }
    const bool drive_root = key.size() == 3 && key[1] == u':' && is_ascii_letter(key[0]);
    if (key.size() > 1 && key.back() == u'\\' && !drive_root && key != QStringLiteral("\\\\")) {
        key.chop(1);
    }
    return lower_text(key);
}

}  // namespace tembrio
