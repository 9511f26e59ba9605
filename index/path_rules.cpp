#include "index/path_rules.h"

#include <QDir>
#include <QList>

#include "common/text_rules.h"

namespace tembrio {

namespace {

const QString DOT = QStringLiteral(".");
const QString DOT_DOT = QStringLiteral("..");

QString to_style_separators(const QString& path, PathStyle style) {
    if (style != PathStyle::windows) return path;
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

// The drive ("D:") or share ("\\server\share") that starts a Windows path with unified
// separators; the empty text for POSIX or when there is none.
qsizetype windows_prefix_length(const QString& path) {
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\' &&
        (path.size() == 2 || path[2] != u'\\')) {
        const qsizetype server_end = path.indexOf(u'\\', 2);
        if (server_end < 0) return path.size();
        const qsizetype share_end = path.indexOf(u'\\', server_end + 1);
        return share_end < 0 ? path.size() : share_end;
    }
    if (path.size() >= 2 && path[1] == u':' && is_ascii_letter(path[0])) return 2;
    return 0;
}

qsizetype prefix_length(const QString& path, PathStyle style) {
    return style == PathStyle::windows ? windows_prefix_length(path) : 0;
}

bool is_unc_prefix(QStringView prefix) { return prefix.startsWith(u"\\\\"); }

// An absolute path taken apart: its prefix (Windows drive or share, empty on POSIX) and its
// components below the root, with "." and ".." resolved and empty components dropped.
struct AbsolutePath {
    QString prefix;
    QStringList components;
};

void push_components(QStringView rest, QChar separator, QStringList& components) {
    for (QStringView part : rest.split(separator)) {
        if (part.isEmpty() || part == DOT) continue;
        if (part == DOT_DOT) {
            if (!components.isEmpty()) components.removeLast();
            continue;  // ".." above the root stays at the root
        }
        components.append(part.toString());
    }
}

// The working folder is absolute by contract; it is taken apart without resolving it again.
AbsolutePath split_working_folder(const QString& raw_cwd, PathStyle style) {
    const QString cwd = to_style_separators(raw_cwd, style);
    const qsizetype plen = prefix_length(cwd, style);
    AbsolutePath out;
    out.prefix = cwd.left(plen);
    push_components(QStringView(cwd).mid(plen), path_separator(style), out.components);
    return out;
}

AbsolutePath make_absolute(const QString& raw_path, const QString& raw_cwd, PathStyle style) {
    const QChar sep = path_separator(style);
    const QString path = to_style_separators(raw_path, style);
    const qsizetype plen = prefix_length(path, style);
    const QString prefix = path.left(plen);
    const QStringView rest = QStringView(path).mid(plen);
    const bool rooted = !rest.isEmpty() && rest[0] == sep;

    AbsolutePath out;
    const bool absolute = style == PathStyle::windows
                              ? (is_unc_prefix(prefix) || (!prefix.isEmpty() && rooted))
                              : rooted;
    if (!absolute) {
        const AbsolutePath cwd = split_working_folder(raw_cwd, style);
        if (prefix.isEmpty()) {
            out.prefix = cwd.prefix;
            if (!rooted) out.components = cwd.components;
        } else {
            // "D:x": relative to the drive's current folder, known only for the current drive.
            out.prefix = prefix;
            if (lower_text(prefix) == lower_text(cwd.prefix)) out.components = cwd.components;
        }
    } else {
        out.prefix = prefix;
    }
    push_components(rest, sep, out.components);
    return out;
}

QString render(const AbsolutePath& path, PathStyle style) {
    const QChar sep = path_separator(style);
    return path.prefix + sep + path.components.join(sep);
}

}  // namespace

QString absolute_normalized_path(const QString& path, const QString& cwd, PathStyle style) {
    return render(make_absolute(path, cwd, style), style);
}

QString found_path_key(const QString& path, const QString& cwd, PathStyle style) {
    const QString normalized = absolute_normalized_path(path, cwd, style);
    return style == PathStyle::windows ? lower_text(normalized) : normalized;
}

QString found_path_key(const QString& path) {
    return found_path_key(path, QDir::currentPath(), host_path_style());
}

QString child_path_key(const QString& folder_key, QStringView name, PathStyle style) {
    const QChar sep = path_separator(style);
    QString key;
    key.reserve(folder_key.size() + 1 + name.size());
    key += folder_key;
    if (!folder_key.endsWith(sep)) key += sep;
    if (style == PathStyle::windows) {
        key += lower_text(name.toString());
    } else {
        key += name;
    }
    return key;
}

std::optional<QString> relative_path(const QString& path, const QString& start, const QString& cwd,
                                     PathStyle style) {
    const AbsolutePath target = make_absolute(path, cwd, style);
    const AbsolutePath base = make_absolute(start, cwd, style);
    const bool windows = style == PathStyle::windows;
    auto same = [windows](const QString& a, const QString& b) {
        return windows ? lower_text(a) == lower_text(b) : a == b;
    };
    if (!same(target.prefix, base.prefix)) return std::nullopt;

    qsizetype common = 0;
    while (common < target.components.size() && common < base.components.size() &&
           same(target.components[common], base.components[common])) {
        ++common;
    }
    QStringList parts;
    for (qsizetype i = common; i < base.components.size(); ++i) parts.append(DOT_DOT);
    for (qsizetype i = common; i < target.components.size(); ++i) {
        parts.append(target.components[i]);
    }
    if (parts.isEmpty()) return DOT;
    return parts.join(path_separator(style));
}

PathSplit split_path(const QString& path, PathStyle style) {
    const qsizetype plen =
        style == PathStyle::windows ? windows_prefix_length(to_style_separators(path, style)) : 0;
    qsizetype cut = path.size();
    while (cut > plen && !is_path_separator(path[cut - 1], style)) --cut;
    PathSplit out;
    out.last = path.mid(cut);
    qsizetype head_end = cut;
    while (head_end > plen && is_path_separator(path[head_end - 1], style)) --head_end;
    // A head made of separators only is a root and keeps them.
    if (head_end == plen) head_end = cut;
    out.folder = path.left(head_end);
    return out;
}

QString detect_library_name(const QString& full_path, const QString& scan_root, PathStyle style,
                            const QString& cwd) {
    if (const std::optional<QString> relative = relative_path(full_path, scan_root, cwd, style)) {
        const QList<QStringView> parts = QStringView(*relative).split(path_separator(style));
        if (parts.size() >= 2 && !parts.front().isEmpty() && parts.front() != DOT) {
            return parts.front().toString();
        }
    }
    const QString holder = split_path(split_path(full_path, style).folder, style).last;
    return holder.isEmpty() ? DEFAULT_LIBRARY_NAME : holder;
}

QString detect_library_name(const QString& full_path, const QString& scan_root) {
    return detect_library_name(full_path, scan_root, host_path_style(), QDir::currentPath());
}

}  // namespace tembrio
