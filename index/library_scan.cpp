#include "index/library_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "common/text_rules.h"
#include "settings/settings.h"

namespace tembrio {

namespace fs = std::filesystem;

QString path_added_message(const QString& folder) {
    return QStringLiteral("已添加扫描路径：") + folder;
}

QString path_removed_message(const QString& folder) {
    return QStringLiteral("已删除扫描路径：") + folder;
}

QString scan_done_message(qsizetype count) {
    return QStringLiteral("扫描完成，共写入 %1 个 .nki 文件").arg(count);
}

QString scan_done_scan_status(qsizetype count) {
    return QStringLiteral("状态：扫描完成，共写入 %1 个音色").arg(count);
}

void ensure_scan_folder_file(const QString& path_file) {
    // A dangling link counts as nothing there, as for the reader.
    if (!QFileInfo::exists(path_file)) safe_save_json(path_file, nlohmann::json::array());
}

QStringList read_scan_folders(const QString& path_file) {
    const nlohmann::json value = safe_load_json(path_file, nlohmann::json::array());
    QStringList folders;
    if (!value.is_array()) return folders;
    for (const nlohmann::json& element : value) {
        if (!element.is_string()) continue;
        const std::string& text = element.get_ref<const std::string&>();
        folders.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return folders;
}

void write_scan_folders(const QString& path_file, const QStringList& folders) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString& folder : folders) list.push_back(folder.toStdString());
    safe_save_json(path_file, list);
}

ListChange add_scan_folder(QStringList& folders, const QString& folder) {
    if (folders.contains(folder, Qt::CaseSensitive)) return ListChange::already_listed;
    folders.append(folder);
    return ListChange::changed;
}

ListChange remove_scan_folder(QStringList& folders, const QString& folder) {
    const qsizetype row = folders.indexOf(folder);
    if (row < 0) return ListChange::not_listed;
    folders.removeAt(row);
    return ListChange::changed;
}

namespace {

template <class Unit>
bool is_ascii(Unit u) {
    return static_cast<std::make_unsigned_t<Unit>>(u) < 0x80;
}

template <class Unit>
Unit ascii_lower(Unit u) {
    return (u >= Unit('A') && u <= Unit('Z')) ? Unit(u - Unit('A') + Unit('a')) : u;
}

enum class SuffixCheck { yes, no, needs_text };

// The suffix test on the last four code units when they are ASCII: each ASCII character lowers
// to exactly one ASCII character, so the result equals the test on the lower-cased text.
// Anything else (a Kelvin sign, say) needs the full Unicode lower-casing.
template <class Unit>
SuffixCheck ascii_nki_suffix(std::basic_string_view<Unit> name) {
    if (name.size() < 4) return SuffixCheck::no;
    const Unit* tail = name.data() + name.size() - 4;
    for (int i = 0; i < 4; ++i) {
        if (!is_ascii(tail[i])) return SuffixCheck::needs_text;
    }
    return (tail[0] == Unit('.') && ascii_lower(tail[1]) == Unit('n') &&
            ascii_lower(tail[2]) == Unit('k') && ascii_lower(tail[3]) == Unit('i'))
               ? SuffixCheck::yes
               : SuffixCheck::no;
}

}  // namespace

bool is_nki_file_name(QStringView entry_name) {
    const std::u16string_view units(entry_name.utf16(), size_t(entry_name.size()));
    switch (ascii_nki_suffix(units)) {
        case SuffixCheck::yes:
            return true;
        case SuffixCheck::no:
            return false;
        case SuffixCheck::needs_text:
            break;
    }
    return lower_text(entry_name.toString()).endsWith(QLatin1String(".nki"));
}

QString sound_name_from_file_name(QStringView entry_name) {
    const QStringView stem = entry_name.chopped(std::min<qsizetype>(4, entry_name.size()));
    const bool only_dots = std::all_of(stem.begin(), stem.end(), [](QChar c) { return c == u'.'; });
    return (only_dots ? entry_name : stem).toString();
}

namespace {

using NativeUnit = fs::path::value_type;
using NativeView = std::basic_string_view<NativeUnit>;

fs::path to_fs_path(const QString& text) { return fs::path(text.toStdU16String()); }

QString from_native(NativeView name) {
#ifdef _WIN32
    return QString::fromWCharArray(name.data(), qsizetype(name.size()));
#else
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
#endif
}

// The entry's own name: a directory entry's path is its folder joined with the name, and a name
// holds no separator.
NativeView entry_name(const fs::path& path) {
    const auto& native = path.native();
    const NativeUnit separators[] = {NativeUnit('/'), fs::path::preferred_separator};
    const size_t cut = native.find_last_of(NativeView(separators, 2));
    return cut == native.npos ? NativeView(native) : NativeView(native).substr(cut + 1);
}

enum class EntryKind { folder, linked_folder, other };

// What the listing already knows about an entry; only links are followed, with one status call.
EntryKind classify(const fs::directory_entry& entry) {
    std::error_code ec;
#ifdef _WIN32
    // The Windows library gives folder junctions and other reparse points a type of their own;
    // only a plain folder is entered.
    const fs::file_type own = entry.symlink_status(ec).type();
    if (ec) return EntryKind::other;
    if (own == fs::file_type::directory) return EntryKind::folder;
    if (own == fs::file_type::regular) return EntryKind::other;
#else
    const bool link = entry.is_symlink(ec);
    if (ec) return EntryKind::other;
    if (!link) return entry.is_directory(ec) ? EntryKind::folder : EntryKind::other;
#endif
    // A link: to a folder it is neither entered nor a file; to a file (or dangling) a file.
    return entry.is_directory(ec) ? EntryKind::linked_folder : EntryKind::other;
}

struct PendingFolder {
    fs::path access;  // how the file system is asked
    QString text;     // the path as the join rule builds it
    QString key;      // its found-path key
};

class LibraryWalk {
public:
    LibraryWalk(PathStyle style, QString cwd) : style_(style), cwd_(std::move(cwd)) {}

    void walk(const QString& scan_root) {
        if (scan_root.isEmpty()) return;
        const fs::path root_access = to_fs_path(scan_root);
        std::error_code ec;
        if (!fs::is_directory(root_access, ec)) return;  // follows a link given as scan folder

        root_ = scan_root;
        pending_.push_back({root_access, scan_root, found_path_key(scan_root, cwd_, style_)});
        while (!pending_.empty()) {
            PendingFolder folder = std::move(pending_.back());
            pending_.pop_back();
            visit(folder);
        }
    }

    std::vector<SoundEntry> take_found() { return std::move(found_); }

private:
    // Lists the folder completely first: a folder that cannot be fully listed is skipped with
    // everything below it. Then its instrument files, then its subfolders in listed order.
    void visit(const PendingFolder& folder) {
        files_.clear();
        subfolders_.clear();
        std::error_code ec;
        fs::directory_iterator it(folder.access, ec);
        const fs::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            switch (classify(entry)) {
                case EntryKind::folder:
                    subfolders_.push_back(entry.path());
                    break;
                case EntryKind::linked_folder:
                    break;
                case EntryKind::other: {
                    const NativeView name = entry_name(entry.path());
                    const SuffixCheck check = ascii_nki_suffix(name);
                    if (check == SuffixCheck::no) break;
                    QString text = from_native(name);
                    if (check == SuffixCheck::needs_text && !is_nki_file_name(text)) break;
                    files_.push_back(std::move(text));
                    break;
                }
            }
        }
        if (ec) return;

        const bool key_is_text = style_ == PathStyle::posix && folder.key == folder.text;
        QString library;
        for (const QString& name : files_) {
            QString path = join_path(folder.text, name, style_);
            // On POSIX a normalised absolute folder text is its own key; so is the joined path.
            QString key = key_is_text ? path : child_path_key(folder.key, name, style_);
            if (keys_.contains(key)) continue;
            keys_.insert(std::move(key));
            // The library depends on the folder alone (the name is one more component).
            if (library.isNull()) library = detect_library_name(path, root_, style_, cwd_);
            found_.push_back({sound_name_from_file_name(name), std::move(path), library});
        }

        const size_t first_new = pending_.size();
        for (const fs::path& sub : subfolders_) {
            const QString name = from_native(entry_name(sub));
            pending_.push_back({sub, join_path(folder.text, name, style_),
                                child_path_key(folder.key, name, style_)});
        }
        std::reverse(pending_.begin() + std::ptrdiff_t(first_new), pending_.end());
    }

    PathStyle style_;
    QString cwd_;
    QString root_;
    std::vector<PendingFolder> pending_;  // a stack: the next folder to visit is at the back
    std::vector<QString> files_;
    std::vector<fs::path> subfolders_;
    QSet<QString> keys_;
    std::vector<SoundEntry> found_;
};

}  // namespace

std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                             const QString& cwd) {
    LibraryWalk walk(style, cwd);
    for (const QString& folder : scan_folders) walk.walk(folder);
    return walk.take_found();
}

std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders) {
    return scan_library_folders(scan_folders, host_path_style(), QDir::currentPath());
}

}  // namespace tembrio
