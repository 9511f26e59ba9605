#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "index/found_sounds.h"
#include "index/path_rules.h"
#include "index/sound_entry.h"

namespace tembrio {

// Changes of the scan folder list. Adding refuses a folder already listed by the rule of
// scan_folder_list_key in `style` (POSIX: the exact text; Windows: letter case and separators do
// not count); removing takes the exact text.
enum class ListChange { changed, already_listed, not_listed };
ListChange add_scan_folder(QStringList& folders, const QString& folder,
                           PathStyle style = host_path_style());
ListChange remove_scan_folder(QStringList& folders, const QString& folder);

// The instrument file name rule: the lower-cased name ends with ".nki".
bool is_nki_file_name(QStringView entry_name);
// The name without its last four characters; a name that is only dots before the suffix
// (".nki", "..nki") is kept whole.
QString sound_name_from_file_name(QStringView entry_name);
// The name an instrument file at `path` shows when no index row names it: its file name by the
// rule above when it is an instrument file name, the whole file name otherwise.
QString sound_name_from_path(const QString& path);

// Walks every scan folder in order (top-down; the files of a folder in file-system order before
// its subfolders, each subfolder completely before the next; nothing sorted) and returns every
// instrument file once, in discovery order. Texts that name no existing folder are skipped;
// links to folders (and Windows junctions) are not entered; a folder that cannot be listed is
// skipped with everything below it (ScanOutcome names it). Paths are built with the join rule of `style`; keys and
// libraries are formed against `cwd`. An instrument file whose path cannot be stored as it is
// (a name on it that is not text, a path beyond the system's limit) is not indexed; when
// `unindexable` is given, it receives the number of such files.
std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                             const QString& cwd,
                                             qsizetype* unindexable = nullptr);
// Host style, against the process's working folder.
std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders,
                                             qsizetype* unindexable = nullptr);

// How far a scan has come: folders listed so far (scan folders included) and instrument files
// found so far.
struct ScanProgress {
    qsizetype folders_walked = 0;
    qsizetype files_found = 0;
};

// Lets the caller of a long scan follow and stop it. Both are looked at between two folders,
// on the thread that runs the scan.
struct ScanControl {
    const std::atomic<bool>* cancel = nullptr;             // stops the walk when set
    std::function<void(const ScanProgress&)> on_progress;  // after every folder walked
    // The instrument files a folder added to the found rows, in order, as soon as it is walked
    // (before on_progress): the rows of `found` from `first` on. Together the rows the walk
    // gives, each once.
    std::function<void(const FoundSounds& found, std::size_t first)> on_found;
};

struct ScanOutcome {
    bool cancelled = false;         // stopped by ScanControl::cancel; `found` is then partial
    FoundSounds found;  // as scan_library_folders gives it when not cancelled
    qsizetype unindexable = 0;      // instrument files that could not be indexed (see above)
    // Scan folders (texts as listed, not empty) that named no folder or whose folder could not
    // be listed: a drive not connected, a folder renamed or locked. In list order.
    QStringList missing;
    // Folders below a scan folder (texts as the walk built them) that could not be opened or
    // listed to their end: no access, removed during the walk. In the order walked.
    QStringList unreadable;
};

// scan_library_folders with progress and a way to stop.
ScanOutcome scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                 const QString& cwd, const ScanControl& control);
ScanOutcome scan_library_folders(const QStringList& scan_folders, const ScanControl& control);

// A scan folder that is missing is as a drive not connected: its instruments stay indexed, and
// so do those of a folder below it that could not be listed. This appends to `outcome.found`,
// after what was found, every row of the index at `db_path` whose path lies below one of
// `outcome.missing` or `outcome.unreadable` (the folder's text and a separator, without letter
// case on Windows), and gives their number. Only removing the folder from the list and scanning
// drops them. A damaged index keeps nothing; any other failure to read it throws DatabaseError.
qsizetype keep_rows_of_missing_folders(const QString& db_path, ScanOutcome& outcome,
                                       PathStyle style = host_path_style());

}  // namespace tembrio
