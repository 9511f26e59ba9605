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
constexpr int BATCH_ROWS = 4096;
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

// What the walk saw of the file, or, for a row it did not find, a look now.
std::optional<FileStamp> stamp_of(const FoundStamp& seen, const QString& path) {
    if (seen.size == FoundStamp::NOT_LOOKED_AT) return stamp_of(path);
    if (seen.size == FoundStamp::NOT_A_FILE) return std::nullopt;
    return FileStamp{seen.size, seen.modified};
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

// Whether the path of row `a` comes before that of row `b` byte by byte (the order of the
// table's key), without making either path.
bool path_less(const FoundSounds& found, std::size_t a, std::size_t b) {
    const std::string_view a_parts[2] = {found.folder_utf8(a), found.file_utf8(a)};
    const std::string_view b_parts[2] = {found.folder_utf8(b), found.file_utf8(b)};
    std::size_t ai = 0, bi = 0;  // the part
    std::size_t ao = 0, bo = 0;  // the offset in it
    for (;;) {
        while (ai < 2 && ao == a_parts[ai].size()) ++ai, ao = 0;
        while (bi < 2 && bo == b_parts[bi].size()) ++bi, bo = 0;
        if (ai == 2 || bi == 2) return ai == 2 && bi != 2;
        const std::size_t n = std::min(a_parts[ai].size() - ao, b_parts[bi].size() - bo);
        const int c = a_parts[ai].substr(ao, n).compare(b_parts[bi].substr(bo, n));
        if (c != 0) return c < 0;
        ao += n;
        bo += n;
    }
}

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
    const FoundSounds found(entries);
    return run_metadata_phase(db_path, found, found.size(), scan_folders, control, busy_timeout_ms);
}

MetadataOutcome run_metadata_phase(const QString& db_path, const FoundSounds& found,
                                   std::size_t count, const QStringList& scan_folders,
                                   const MetadataControl& control, int busy_timeout_ms) {
    MetadataOutcome out;
    count = std::min(count, found.size());
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    const PathStyle style = host_path_style();
    MetadataWriter writer(db_path, busy_timeout_ms);
    CommitBatches<MetadataWriter> batches(writer, BATCH_ROWS, BATCH_TIME);
    std::unordered_map<std::string, StoredProductState> products = writer.read_product_states();

    // Library folders by id, each text once: 0 is none.
    std::vector<std::optional<std::string>> distinct_libraries(1);
    std::unordered_map<std::string, std::uint32_t> library_ids;
    const auto library_id = [&](std::string_view folder) {
        const auto [at, added] =
            library_ids.try_emplace(std::string(folder), std::uint32_t(distinct_libraries.size()));
        if (added) distinct_libraries.push_back(at->first);
        return at->second;
    };

    // The stored state of each entry's row, found by its path; the rows of files not among the
    // entries are set aside. No map of every stored path is held.
    struct Stored {
        std::int64_t size = -1;
        std::int64_t modified = -1;
        std::uint32_t library = 0;
        bool present = false;
    };
    std::vector<Stored> stored;  // by entry, made at the first stored row
    struct Other {
        std::string path;
        std::optional<std::string> library_folder;
    };
    std::vector<Other> others;
    {
        const FoundPaths current(found, count);
        writer.visit_file_states([&](std::string_view path, std::int64_t size,
                                     std::int64_t modified, const std::string_view* library) {
            const std::size_t i = current.find(path);
            if (i == FoundPaths::NONE) {
                others.push_back(
                    {std::string(path),
                     library ? std::optional<std::string>(std::string(*library)) : std::nullopt});
                return;
            }
            if (stored.empty()) stored.resize(count);
            stored[i] = {size, modified, library ? library_id(*library) : 0, true};
        });
    }
    const auto has_row = [&](std::size_t i) { return !stored.empty() && stored[i].present; };

    // Rows of files no longer indexed. A row of a file that is not among the entries but still
    // in `sounds` (a scan keeps the rows of a scan folder it did not find) stays as it is, and
    // so does its library's row.
    std::unordered_set<std::string> kept_libraries;
    if (!others.empty()) {
        std::unordered_set<std::string> indexed;
        visit_sound_rows(
            db_path, [&](const SoundRowView& row) { indexed.emplace(row.path); }, busy_timeout_ms);
        for (const Other& other : others) {
            if (indexed.count(other.path)) {
                ++out.kept;
                if (other.library_folder) kept_libraries.insert(*other.library_folder);
                continue;
            }
            batches.before_write();
            writer.remove_instrument(other.path);
            batches.wrote();
            ++out.removed;
        }
        others = {};
    }

    // The library folder of every instrument: the nearest folder above it with a .nicnt.
    QHash<QString, QString> library_file_of;  // folder -> its .nicnt, empty when none
    // Own folder -> its library folder, as an id into `distinct_libraries`.
    QHash<QString, std::uint32_t> library_folder_of;
    // Per entry, the id of its library folder: many entries share one.
    std::vector<std::uint32_t> library_of(count, 0);
    std::uint32_t last_folder = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled()) break;
        // The entries of one folder text share their library folder.
        if (i > 0 && found.folder_id(i) == last_folder) {
            library_of[i] = library_of[i - 1];
            continue;
        }
        last_folder = found.folder_id(i);
        const QString path = found.path(i);
        const QString own = containing_folder(path, style);
        auto known = library_folder_of.constFind(own);
        if (known == library_folder_of.constEnd()) {
            std::optional<QString> library;
            for (const QString& folder : library_file_folders(path, scan_folders, style)) {
                auto file = library_file_of.constFind(folder);
                if (file == library_file_of.constEnd()) {
                    file = library_file_of.insert(folder, library_file_in(folder));
                }
                if (!file->isEmpty()) {
                    library = folder;
                    break;
                }
            }
            known = library_folder_of.insert(own, library ? library_id(utf8(*library)) : 0);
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
        const auto product = products.find(folder);
        if (stamp && product != products.end() && product->second.file == file &&
            product->second.size == stamp->size && product->second.modified == stamp->modified) {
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
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled()) {
            batches.finish();
            out.cancelled = true;
            return out;
        }
        const QString text = found.path(i);
        const std::optional<FileStamp> stamp = stamp_of(found.stamp(i), text);
        found.path_into(i, path);
        if (!stamp) {
            ++out.skipped;
            out.skipped_files.append(text);
            if (has_row(i)) {
                batches.before_write();
                writer.remove_instrument(path);
                batches.wrote();
            }
            continue;
        }
        if (has_row(i) && stored[i].size == stamp->size && stored[i].modified == stamp->modified) {
            ++out.unchanged;
            if (stored[i].library != library_of[i]) {
                batches.before_write();
                writer.set_library_folder(path, distinct_libraries[library_of[i]]);
                batches.wrote();
            }
            continue;
        }
        changes.push_back({i, *stamp});
    }
    batches.finish();
    out.total = qsizetype(changes.size());
    // Written in the order of their paths, which is the table's own: a new row then lands
    // beside the one written before it rather than anywhere in the table (a first scan of a
    // million files writes a million rows).
    std::sort(changes.begin(), changes.end(),
              [&](const Change& a, const Change& b) { return path_less(found, a.entry, b.entry); });
    std::vector<std::size_t> unreadable;  // entries, named in their order once all are read
    ProgressPace pace(control.progress_interval);
    for (const Change& change : changes) {
        if (cancelled()) {
            out.cancelled = true;
            break;
        }
        const std::size_t i = change.entry;
        const MetadataReading reading = read_file_metadata(found.path(i));
        found.path_into(i, path);
        batches.before_write();
        if (reading.status == ReadStatus::unreadable) {
            ++out.skipped;
            unreadable.push_back(i);
            if (has_row(i)) writer.remove_instrument(path);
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
    std::sort(unreadable.begin(), unreadable.end());
    for (const std::size_t i : unreadable) out.skipped_files.append(found.path(i));
    return out;
}

}  // namespace tembrio
