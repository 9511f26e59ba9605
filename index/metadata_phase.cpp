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

namespace tembrio {

namespace {

// Rows written between two commits, at most; a batch is also committed after this long.
constexpr int BATCH_ROWS = 512;
constexpr auto BATCH_TIME = std::chrono::milliseconds(500);

using Clock = std::chrono::steady_clock;

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::optional<std::string> utf8(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return utf8(*text);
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

class Batches {
public:
    explicit Batches(MetadataWriter& writer) : writer_(writer) {}
    void wrote() {
        if (!writer_.in_transaction()) {
            writer_.begin();
            started_ = Clock::now();
            rows_ = 0;
        }
        ++rows_;
        if (rows_ >= BATCH_ROWS || Clock::now() - started_ >= BATCH_TIME) writer_.commit();
    }
    // Opens the transaction a write goes into.
    void before_write() {
        if (!writer_.in_transaction()) {
            writer_.begin();
            started_ = Clock::now();
            rows_ = 0;
        }
    }
    void finish() { writer_.commit(); }

private:
    MetadataWriter& writer_;
    Clock::time_point started_;
    int rows_ = 0;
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
                                   const QStringList& scan_folders,
                                   const MetadataControl& control, int busy_timeout_ms) {
    MetadataOutcome out;
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    const PathStyle style = host_path_style();
    MetadataWriter writer(db_path, busy_timeout_ms);
    Batches batches(writer);
    std::unordered_map<std::string, StoredFileState> states = writer.read_file_states();
    std::unordered_map<std::string, StoredProductState> products = writer.read_product_states();

    // Rows of files no longer indexed.
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    std::unordered_set<std::string_view> current;
    current.reserve(entries.size());
    for (const SoundEntry& entry : entries) paths.push_back(utf8(entry.path));
    for (const std::string& path : paths) current.insert(path);
    // A row of a file that is not among `entries` but still in `sounds` (a scan keeps the rows
    // of a scan folder it did not find) stays as it is, and so does its library's row.
    std::unordered_set<std::string> kept_libraries;
    std::optional<std::unordered_set<std::string>> indexed;  // read when first needed
    for (auto it = states.begin(); it != states.end();) {
        if (current.count(it->first)) {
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
    QHash<QString, std::optional<QString>> library_folder_of;  // own folder -> library folder
    std::vector<std::optional<std::string>> library_folders(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (cancelled()) break;
        const QString own = containing_folder(entries[i].path, style);
        auto known = library_folder_of.constFind(own);
        if (known == library_folder_of.constEnd()) {
            std::optional<QString> found;
            for (const QString& folder : library_file_folders(entries[i].path, scan_folders, style)) {
                auto file = library_file_of.constFind(folder);
                if (file == library_file_of.constEnd()) {
                    file = library_file_of.insert(folder, library_file_in(folder));
                }
                if (!file->isEmpty()) {
                    found = folder;
                    break;
                }
            }
            known = library_folder_of.insert(own, found);
        }
        library_folders[i] = utf8(*known);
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
        const auto stored = states.find(paths[i]);
        if (!stamp) {
            ++out.skipped;
            if (stored != states.end()) {
                batches.before_write();
                writer.remove_instrument(paths[i]);
                batches.wrote();
            }
            continue;
        }
        if (stored != states.end() && stored->second.size == stamp->size &&
            stored->second.modified == stamp->modified) {
            ++out.unchanged;
            if (stored->second.library_folder != library_folders[i]) {
                batches.before_write();
                writer.set_library_folder(paths[i], library_folders[i]);
                batches.wrote();
            }
            continue;
        }
        changes.push_back({i, *stamp});
    }
    batches.finish();

    out.total = qsizetype(changes.size());
    const Clock::time_point started = Clock::now();
    Clock::time_point last_report = started;
    for (const Change& change : changes) {
        if (cancelled()) {
            out.cancelled = true;
            break;
        }
        const std::size_t i = change.entry;
        const MetadataReading reading = read_file_metadata(entries[i].path);
        batches.before_write();
        if (reading.status == ReadStatus::unreadable) {
            ++out.skipped;
            if (states.count(paths[i])) writer.remove_instrument(paths[i]);
        } else {
            writer.put_instrument(paths[i], change.stamp.size, change.stamp.modified, reading,
                                  library_folders[i]);
            if (reading.status == ReadStatus::read) ++out.with_metadata;
        }
        ++out.done;
        batches.wrote();
        if (control.on_progress) {
            const Clock::time_point now = Clock::now();
            if (now - last_report >= control.progress_interval) {
                last_report = now;
                control.on_progress({out.done, out.total});
            }
        }
    }
    batches.finish();
    return out;
}

}  // namespace tembrio
