#include "common/path_style.h"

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

}  // namespace tembrio
