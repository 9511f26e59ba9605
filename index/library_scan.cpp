#include "index/library_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/text_rules.h"
#include "common/utf8.h"
#include "index/folder_listing.h"
#include "index/index_database.h"

namespace tembrio {

ListChange add_scan_folder(QStringList& folders, const QString& folder, PathStyle style) {
    const QString key = scan_folder_list_key(folder, style);
    for (const QString& listed : folders) {
        if (scan_folder_list_key(listed, style) == key) return ListChange::already_listed;
    }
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

QString sound_name_from_path(const QString& path) {
    const QString file_name = QFileInfo(path).fileName();
    return is_nki_file_name(file_name) ? sound_name_from_file_name(file_name) : file_name;
}

namespace {

struct PendingFolder {
    NativeString access;   // how the file system is asked
    QString text;          // the path as the join rule builds it
    QString key;           // its found-path key
    QString library;       // the library of every file below it; null for the scan folder
    bool storable = true;  // its path can be stored as text (no name on it is undecodable)
};

class LibraryWalk {
public:
    LibraryWalk(PathStyle style, QString cwd, const ScanControl* control = nullptr)
        : style_(style), cwd_(std::move(cwd)), control_(control) {}

    bool cancelled() const { return cancelled_; }

    // Scan folders that named no folder or could not be listed, in the order walked.
    const QStringList& missing() const { return missing_; }
    // Folders below a scan folder that could not be listed, in the order walked.
    const QStringList& unreadable() const { return unreadable_; }

    void walk(const QString& scan_root) {
        if (scan_root.isEmpty() || stop_requested()) return;
        NativeString root_access = to_native_path(scan_root);
        if (!is_native_folder(root_access)) {  // follows a link given as scan folder
            missing_.append(scan_root);
            return;
        }

        root_ = scan_root;
        pending_.push_back(
            {std::move(root_access), scan_root, found_path_key(scan_root, cwd_, style_), {}});
        while (!pending_.empty()) {
            if (stop_requested()) {
                pending_.clear();
                return;
            }
            const PendingFolder folder = std::move(pending_.back());
            pending_.pop_back();
            const bool root = folder.library.isNull();
            if (!visit(folder)) (root ? missing_ : unreadable_).append(folder.text);
            report_progress();
        }
    }

    FoundSounds take_found() { return std::move(found_); }

private:
    bool stop_requested() {
        if (!cancelled_ && control_ && control_->cancel &&
            control_->cancel->load(std::memory_order_relaxed)) {
            cancelled_ = true;
        }
        return cancelled_;
    }

    void report_progress() {
        ++folders_walked_;
        if (control_ && control_->on_progress) {
            control_->on_progress({folders_walked_, qsizetype(found_.size())});
        }
    }

    // Lists the folder completely first: a folder that cannot be fully listed is skipped with
    // everything below it. Then its instrument files, then its subfolders in listed order.
    // False when the folder could not be listed.
    bool visit(const PendingFolder& folder) {
        names_.clear();
        files_.clear();
        subfolders_.clear();
        plain_names_ = true;
        const bool listed = list_folder(folder.access, [this](NativeView name, EntryKind kind) {
            switch (kind) {
                case EntryKind::folder:
                    subfolders_.push_back(keep_name(name));
                    break;
                case EntryKind::linked_folder:
                    break;
                case EntryKind::other: {
                    const SuffixCheck check = ascii_nki_suffix(name);
                    if (check == SuffixCheck::no) break;
                    if (check == SuffixCheck::needs_text &&
                        !is_nki_file_name(from_native_name(name))) {
                        break;
                    }
                    plain_names_ = plain_names_ && is_ascii_name(name);
                    files_.push_back(keep_name(name));
                    break;
                }
            }
        });
        if (!listed) return false;
        drop_unindexable_files(folder);

        const bool scan_folder = folder.library.isNull();
        QString library = folder.library;
        // The folder's text with the separator the join rule puts before a name.
        const QString prefix = join_path(folder.text, QStringView(), style_);
        if (!files_.empty()) {
            if (scan_folder) library = library_of_files_in(folder.text);
            const size_t found_before = found_.size();
            add_files(folder.key, folder.access, prefix, library);
            if (control_ && control_->on_found && found_.size() > found_before) {
                control_->on_found(found_, found_before);
            }
        }

        const size_t first_new = pending_.size();
        for (const KeptName& kept : subfolders_) {
            const NativeView native_name = kept_name(kept);
            QString text = append_native_name(prefix, native_name);
            const QStringView name = QStringView(text).sliced(prefix.size());
            // Below the scan folder, the library is that of its direct subfolder.
            QString sub_library = scan_folder ? library_of_files_in(text) : library;
            QString key = child_path_key(folder.key, name, style_);
            pending_.push_back({native_child_path(folder.access, native_name), std::move(text),
                                std::move(key), std::move(sub_library),
                                folder.storable && is_storable_name(native_name)});
        }
        std::reverse(pending_.begin() + std::ptrdiff_t(first_new), pending_.end());
        return true;
    }

    // An instrument file whose path cannot be stored as it is (a name on it that is not text, or
    // a path beyond the system's limit) would be stored as a path naming another file or none:
    // it is counted, not indexed.
    void drop_unindexable_files(const PendingFolder& folder) {
        const auto unindexable = [&](const KeptName& kept) {
            const NativeView name = kept_name(kept);
            const bool drop = !folder.storable || !is_storable_name(name) ||
                              native_child_path_length(folder.access, name) > native_path_limit();
            if (drop) ++unindexable_;
            return drop;
        };
        files_.erase(std::remove_if(files_.begin(), files_.end(), unindexable), files_.end());
    }

public:
    qsizetype unindexable() const { return unindexable_; }

private:
    // Entry names of the folder being visited, kept in one buffer: the listing's own memory is
    // reused from entry to entry.
    struct KeptName {
        size_t offset;
        size_t size;
    };
    KeptName keep_name(NativeView name) {
        const KeptName kept{names_.size(), name.size()};
        names_.append(name);
        return kept;
    }
    NativeView kept_name(const KeptName& kept) const {
        return NativeView(names_).substr(kept.offset, kept.size);
    }

    // The found-path key set, kept by folder: a file's key is its folder's key joined with its
    // name key, and a name holds no separator, so two keys are equal exactly when both parts
    // are. A folder seen for the first time can hold no file found before; only its own names
    // could collide, which they can only where name keys are lower-cased or names were not
    // plain ASCII (decoding replaces invalid bytes). A folder seen again (the same folder
    // through another scan folder or another form of it) is checked against every name found
    // in it so far: one lookup per file.
    void add_files(const QString& folder_key, const NativeString& access, const QString& prefix,
                   const QString& library) {
        const auto first = first_visits_.constFind(folder_key);
        QSet<QString>* seen = nullptr;
        if (first != first_visits_.constEnd()) {
            auto again = revisited_.find(folder_key);
            if (again == revisited_.end()) {
                again = revisited_.insert(folder_key, {});
                for (size_t i = first->begin; i < first->end; ++i) {
                    const std::string_view file = found_.file_utf8(i);
                    again->insert(name_key(text_from_utf8(file)));
                }
            }
            seen = &*again;
        } else {
            first_visits_.insert(folder_key, {found_.size(), found_.size()});
            if (style_ == PathStyle::windows || !plain_names_) {
                own_names_.clear();
                seen = &own_names_;
            }
        }
        const QByteArray prefix_utf8 = prefix.toUtf8();
        const std::uint32_t folder_id = found_.add_folder(
            std::string_view(prefix_utf8.constData(), std::size_t(prefix_utf8.size())));
        const std::uint32_t library_id = found_.library_id(library);
        for (const KeptName& kept : files_) {
            const NativeView native = kept_name(kept);
            QString name;  // made only where a rule needs the name as text
            if (seen || !is_ascii_name(native)) name = from_native_name(native);
            if (seen) {
                const qsizetype known = seen->size();
                seen->insert(name_key(name));
                if (seen->size() == known) continue;  // found before
            }
            add_file(folder_id, native, name, library_id, stamp_of(access, native));
        }
        if (first == first_visits_.constEnd()) first_visits_[folder_key].end = found_.size();
    }

    // One instrument file of the folder `folder_id`; `name` is its name as text when it was
    // made (always for a name that is not ASCII).
    void add_file(std::uint32_t folder_id, NativeView native, const QString& name,
                  std::uint32_t library_id, FoundStamp stamp) {
#ifdef _WIN32
        const QByteArray file = name.isNull() ? from_native_name(native).toUtf8() : name.toUtf8();
        const std::string_view file_utf8(file.constData(), std::size_t(file.size()));
#else
        // A storable name's bytes are its UTF-8.
        const std::string_view file_utf8(native.data(), native.size());
#endif
        // A plain ".nki" ends the name in four ASCII units, which are four bytes; the name is the
        // rest unless that is only dots.
        if (ascii_nki_suffix(native) == SuffixCheck::yes) {
            const std::string_view stem = file_utf8.substr(0, file_utf8.size() - 4);
            const bool only_dots =
                std::all_of(stem.begin(), stem.end(), [](char c) { return c == '.'; });
            found_.add(folder_id, file_utf8, only_dots ? file_utf8 : stem, library_id, stamp);
            return;
        }
        const QByteArray sound_name =
            sound_name_from_file_name(name.isNull() ? from_native_name(native) : name).toUtf8();
        found_.add(folder_id, file_utf8,
                   std::string_view(sound_name.constData(), std::size_t(sound_name.size())),
                   library_id, stamp);
    }

    // The file's size and time as the metadata phase compares them: the walk's one look at
    // each instrument file, so that no later phase asks the file system again.
    static FoundStamp stamp_of(const NativeString& folder, NativeView name) {
        const std::optional<FileStatus> status = native_file_status(folder, name);
        if (!status || !status->regular) return {FoundStamp::NOT_A_FILE, 0};
        return {status->size, status->changed_ms()};
    }

    QString name_key(QStringView name) const {
        return style_ == PathStyle::windows ? lower_text(name.toString()) : name.toString();
    }

    // detect_library_name of a file in `folder_text`; the file's own name does not matter, as
    // it is one more component of the path below the folder.
    QString library_of_files_in(const QString& folder_text) const {
        return detect_library_name(join_path(folder_text, QStringLiteral("x.nki"), style_), root_,
                                   style_, cwd_);
    }

    PathStyle style_;
    QString cwd_;
    const ScanControl* control_;
    bool cancelled_ = false;
    qsizetype folders_walked_ = 0;
    QString root_;
    QStringList missing_;
    QStringList unreadable_;
    std::vector<PendingFolder> pending_;  // a stack: the next folder to visit is at the back
    NativeString names_;
    std::vector<KeptName> files_;  // instrument files of the folder being visited
    std::vector<KeptName> subfolders_;
    bool plain_names_ = true;  // every instrument file name of the folder is ASCII
    // The key set by folder (see add_files): where each folder's first visit put its files in
    // found_, and the name keys of folders visited more than once.
    struct FirstVisit {
        size_t begin;
        size_t end;
    };
    QHash<QString, FirstVisit> first_visits_;
    QHash<QString, QSet<QString>> revisited_;
    QSet<QString> own_names_;
    FoundSounds found_;
    qsizetype unindexable_ = 0;
};

}  // namespace

std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                             const QString& cwd, qsizetype* unindexable) {
    LibraryWalk walk(style, cwd);
    for (const QString& folder : scan_folders) walk.walk(folder);
    if (unindexable) *unindexable = walk.unindexable();
    return walk.take_found().entries();
}

std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders,
                                             qsizetype* unindexable) {
    return scan_library_folders(scan_folders, host_path_style(), QDir::currentPath(), unindexable);
}

ScanOutcome scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                 const QString& cwd, const ScanControl& control) {
    LibraryWalk walk(style, cwd, &control);
    for (const QString& folder : scan_folders) walk.walk(folder);
    ScanOutcome outcome;
    outcome.cancelled = walk.cancelled();
    outcome.unindexable = walk.unindexable();
    outcome.missing = walk.missing();
    outcome.unreadable = walk.unreadable();
    outcome.found = walk.take_found();
    return outcome;
}

ScanOutcome scan_library_folders(const QStringList& scan_folders, const ScanControl& control) {
    return scan_library_folders(scan_folders, host_path_style(), QDir::currentPath(), control);
}

qsizetype keep_rows_of_missing_folders(const QString& db_path, ScanOutcome& outcome,
                                       PathStyle style) {
    if (outcome.missing.isEmpty() && outcome.unreadable.isEmpty()) return 0;
    // A row lies below a folder when its path starts with the folder's text and the separator
    // the join rule put after it: the scan built it so, for scan folders and subfolders alike.
    QStringList prefixes;
    for (const QStringList* folders : {&outcome.missing, &outcome.unreadable}) {
        for (const QString& folder : *folders)
            prefixes.append(join_path(folder, QStringView(), style));
    }
    const Qt::CaseSensitivity letter_case =
        style == PathStyle::windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    std::vector<std::string> prefixes_utf8;
    for (const QString& prefix : prefixes) {
        const QByteArray bytes = prefix.toUtf8();
        prefixes_utf8.emplace_back(bytes.constData(), std::size_t(bytes.size()));
    }
    // The rows are read one at a time, none of them held but those kept.
    FoundSounds kept_rows;
    try {
        visit_sound_rows(db_path, [&](const SoundRowView& row) {
            bool below = false;
            if (letter_case == Qt::CaseSensitive) {
                below = std::any_of(
                    prefixes_utf8.cbegin(), prefixes_utf8.cend(), [&](const std::string& p) {
                        return row.path.size() > p.size() && row.path.starts_with(p);
                    });
            } else {
                const QString path = text_from_utf8(row.path);
                below = std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& p) {
                    return path.size() > p.size() && path.startsWith(p, letter_case);
                });
            }
            if (below) kept_rows.add_row(row.name, row.path, row.library, row.library_is_null);
        });
    } catch (const DatabaseError& error) {
        // A damaged index holds nothing to keep and is rebuilt from what was found; any other
        // failure ends the scan before the index is changed.
        if (!error.damaged()) throw;
        return 0;
    }
    for (std::size_t i = 0; i < kept_rows.size(); ++i) outcome.found.append_row(kept_rows, i);
    const qsizetype kept = qsizetype(kept_rows.size());
    return kept;
}

}  // namespace tembrio
