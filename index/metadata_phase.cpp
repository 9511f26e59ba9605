#include "index/metadata_phase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/mapped_file.h"
#include "index/folder_listing.h"
#include "index/instrument_files.h"
#include "index/instrument_metadata.h"
#include "index/metadata_store.h"
#include "index/phase_pacing.h"

namespace tembrio {

namespace {

// Rows written between two commits, at most; a batch is also committed after this long.
constexpr int BATCH_ROWS = 512;
constexpr auto BATCH_TIME = std::chrono::milliseconds(500);

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The scan folder text without its trailing separators, a root ("/", "D:\") kept whole.
QString without_trailing_separators(QString folder, PathStyle style) {
    while (folder.size() > 1 && is_path_separator(folder.back(), style)) {
        if (style == PathStyle::windows && folder.size() == 3 && folder[1] == u':') break;
        folder.chop(1);
    }
    return folder;
}

struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = -1;
};

// One call to the file system a file, its time compared as milliseconds since 1970 in UTC
// (no time zone is looked up).
std::optional<FileStamp> stamp_of(const QString& path) {
    const std::optional<FileStatus> status = file_status(path);
    if (!status || !status->regular) return std::nullopt;
    return FileStamp{status->size, status->changed_ms()};
}

// The library file of a folder: its first .nicnt by name (by code unit), any letter case;
// empty when none. The folder is listed without asking for any entry's details. Matched by
// hand rather than with a name filter: a filter is a regular expression, whose per-thread JIT
// stack a MinGW build frees after its storage at the end of this worker thread, which faults
// there and can leave the process unable to exit.
QString library_file_in(const QString& folder) {
    QString first;
    list_folder(to_native_path(folder), [&](NativeView native, EntryKind kind) {
        if (kind != EntryKind::other || native.size() < 6) return;
        const QString name = from_native_name(native);
        if (name.endsWith(QLatin1String(".nicnt"), Qt::CaseInsensitive) &&
            (first.isEmpty() || name < first)) {
            first = name;
        }
    });
    return first.isEmpty() ? QString() : join_path(folder, first, host_path_style());
}

// The stored paths (UTF-8) of the entries, asked whether they hold one: by a hash of each, the
// path itself made again only for an entry with the same hash, so that no copy of every path
// is held.
class CurrentPaths {
public:
    explicit CurrentPaths(const std::vector<SoundEntry>& entries) : entries_(entries) {
        by_hash_.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            by_hash_.push_back({hash(utf8(entries[i].path)), std::uint32_t(i)});
        }
        std::sort(by_hash_.begin(), by_hash_.end());
    }
    bool contains(std::string_view path) const {
        const std::uint64_t h = hash(path);
        auto it =
            std::lower_bound(by_hash_.begin(), by_hash_.end(), std::pair{h, std::uint32_t(0)});
        for (; it != by_hash_.end() && it->first == h; ++it) {
            if (utf8(entries_[it->second].path) == path) return true;
        }
        return false;
    }

private:
    static std::uint64_t hash(std::string_view path) { return std::hash<std::string_view>()(path); }
    const std::vector<SoundEntry>& entries_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_hash_;
};

}  // namespace

QStringList library_file_folders(const QString& path, const QStringList& scan_folders,
                                 PathStyle style) {
    qsizetype root = -1;
    for (const QString& folder : scan_folders) {
        if (folder.isEmpty() || folder.size() >= path.size() || !path.startsWith(folder)) continue;
        if (!is_path_separator(folder.back(), style) &&
            !is_path_separator(path[folder.size()], style)) {
            continue;
        }
        root = std::max(root, without_trailing_separators(folder, style).size());
    }
    QStringList folders;
    QString folder = containing_folder(path, style);
    while (!folder.isEmpty()) {
        folders.append(folder);
        if (root < 0 || folder.size() <= root) break;
        const QString parent = containing_folder(folder, style);
        if (parent == folder || parent.size() < root) break;
        folder = parent;
    }
    return folders;
}

MetadataOutcome run_metadata_phase(const QString& db_path, const std::vector<SoundEntry>& entries,
                                   const QStringList& scan_folders, const MetadataControl& control,
                                   int busy_timeout_ms) {
    MetadataOutcome out;
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    const PathStyle style = host_path_style();
    MetadataWriter writer(db_path, busy_timeout_ms);
    CommitBatches<MetadataWriter> batches(writer, BATCH_ROWS, BATCH_TIME);
    std::unordered_map<std::string, StoredFileState> states = writer.read_file_states();
    std::unordered_map<std::string, StoredProductState> products = writer.read_product_states();

    // Rows of files no longer indexed.
    const CurrentPaths current(entries);
    // A row of a file that is not among `entries` but still in `sounds` (a scan keeps the rows
    // of a scan folder it did not find) stays as it is, and so does its library's row.
    std::unordered_set<std::string> kept_libraries;
    std::optional<std::unordered_set<std::string>> indexed;  // read when first needed
    for (auto it = states.begin(); it != states.end();) {
        if (current.contains(it->first)) {
            ++it;
            continue;
        }
        if (!indexed) {
            indexed.emplace();
            visit_sound_rows(
                db_path, [&](const SoundRowView& row) { indexed->emplace(row.path); },
                busy_timeout_ms);
        }
        if (indexed->count(it->first)) {
            ++out.kept;
            if (it->second.library_folder) kept_libraries.insert(*it->second.library_folder);
            ++it;
            continue;
        }
        batches.before_write();
        writer.remove_instrument(it->first);
        batches.wrote();
        ++out.removed;
        it = states.erase(it);
    }

    // The library folder of every instrument: the nearest folder above it with a .nicnt.
    QHash<QString, QString> library_file_of;  // folder -> its .nicnt, empty when none
    // Own folder -> its library folder, as an id into `distinct_libraries`.
    QHash<QString, std::uint32_t> library_folder_of;
    std::vector<std::optional<std::string>> distinct_libraries(1);  // 0: none
    std::unordered_map<std::string, std::uint32_t> library_ids;
    // Per entry, the id of its library folder: many entries share one.
    std::vector<std::uint32_t> library_of(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (cancelled()) break;
        const QString own = containing_folder(entries[i].path, style);
        auto known = library_folder_of.constFind(own);
        if (known == library_folder_of.constEnd()) {
            std::optional<QString> found;
            for (const QString& folder :
                 library_file_folders(entries[i].path, scan_folders, style)) {
                auto file = library_file_of.constFind(folder);
                if (file == library_file_of.constEnd()) {
                    file = library_file_of.insert(folder, library_file_in(folder));
                }
                if (!file->isEmpty()) {
                    found = folder;
                    break;
                }
            }
            std::uint32_t id = 0;  // none
            if (found) {
                const auto [at, added] =
                    library_ids.try_emplace(utf8(*found), std::uint32_t(distinct_libraries.size()));
                if (added) distinct_libraries.push_back(at->first);
                id = at->second;
            }
            known = library_folder_of.insert(own, id);
        }
        library_of[i] = *known;
    }

    // The library files: read again when changed; rows of folders no longer used removed.
    std::unordered_set<std::string> used;
    for (auto it = library_file_of.constBegin(); it != library_file_of.constEnd(); ++it) {
        if (it->isEmpty() || cancelled()) continue;
        ++out.libraries;
        const std::string folder = utf8(it.key());
        const std::string file = utf8(*it);
        used.insert(folder);
        const std::optional<FileStamp> stamp = stamp_of(*it);
        const auto stored = products.find(folder);
        if (stamp && stored != products.end() && stored->second.file == file &&
            stored->second.size == stamp->size && stored->second.modified == stamp->modified) {
            continue;
        }
        const MetadataReading reading = stamp ? read_file_metadata(*it) : MetadataReading{};
        batches.before_write();
        if (!stamp || reading.status == ReadStatus::unreadable) {
            ++out.skipped;
            out.skipped_files.append(*it);
            writer.remove_product(folder);
        } else {
            writer.put_product(folder, file, stamp->size, stamp->modified, reading.product);
        }
        batches.wrote();
    }
    if (!cancelled()) {
        for (const auto& [folder, state] : products) {
            if (used.count(folder) || kept_libraries.count(folder)) continue;
            batches.before_write();
            writer.remove_product(folder);
            batches.wrote();
        }
    }

    // Which files changed: only those are opened.
    struct Change {
        std::size_t entry;
        FileStamp stamp;
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (cancelled()) {
            batches.finish();
            out.cancelled = true;
            return out;
        }
        const std::optional<FileStamp> stamp = stamp_of(entries[i].path);
        const std::string path = utf8(entries[i].path);
        const auto stored = states.find(path);
        if (!stamp) {
            ++out.skipped;
            out.skipped_files.append(entries[i].path);
            if (stored != states.end()) {
                batches.before_write();
                writer.remove_instrument(path);
                batches.wrote();
            }
            continue;
        }
        if (stored != states.end() && stored->second.size == stamp->size &&
            stored->second.modified == stamp->modified) {
            ++out.unchanged;
            const std::optional<std::string>& library = distinct_libraries[library_of[i]];
            if (stored->second.library_folder != library) {
                batches.before_write();
                writer.set_library_folder(path, library);
                batches.wrote();
            }
            continue;
        }
        changes.push_back({i, *stamp});
    }
    batches.finish();

    out.total = qsizetype(changes.size());
    ProgressPace pace(control.progress_interval);
    for (const Change& change : changes) {
        if (cancelled()) {
            out.cancelled = true;
            break;
        }
        const std::size_t i = change.entry;
        const std::string path = utf8(entries[i].path);
        const MetadataReading reading = read_file_metadata(entries[i].path);
        batches.before_write();
        if (reading.status == ReadStatus::unreadable) {
            ++out.skipped;
            out.skipped_files.append(entries[i].path);
            if (states.count(path)) writer.remove_instrument(path);
        } else {
            writer.put_instrument(path, change.stamp.size, change.stamp.modified, reading,
                                  distinct_libraries[library_of[i]]);
            if (reading.status == ReadStatus::read) ++out.with_metadata;
        }
        ++out.done;
        batches.wrote();
        if (control.on_progress && pace.due()) control.on_progress({out.done, out.total});
    }
    batches.finish();
    return out;
}

}  // namespace tembrio
