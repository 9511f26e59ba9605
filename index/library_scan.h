#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "index/path_rules.h"
#include "index/sound_entry.h"

namespace tembrio {

// Texts of the scan folder list and of the scan, shared by the window and tembrio-cli.
inline const QString FOLDER_CHOOSER_CAPTION = QStringLiteral("选择 Kontakt 音色总目录");
inline const QString MSG_PATH_EXISTS = QStringLiteral("该路径已存在");
inline const QString MSG_SELECT_PATH_FIRST = QStringLiteral("请先选择一个扫描路径");
inline const QString MSG_ADD_PATH_FIRST = QStringLiteral("请先添加扫描路径");
inline const QString SCAN_RESULT_TITLE = QStringLiteral("扫描结果");
inline const QString SCAN_NOTHING_FOUND_BOX_TEXT =
    QStringLiteral("没有扫描到任何 .nki 文件，请检查路径层级和访问权限。");
inline const QString SCAN_STATUS_NOTHING_FOUND = QStringLiteral("状态：未找到任何 .nki");
inline const QString MSG_NOTHING_FOUND = QStringLiteral("未找到任何 .nki 文件");
inline const QString SAVE_PATHS_FAILED_PREFIX = QStringLiteral("保存扫描路径失败：");
inline const QString WRITE_INDEX_FAILED_PREFIX = QStringLiteral("写入索引失败：");
// At start-up and for a search when the index is damaged (DatabaseFailure::damaged).
inline const QString MSG_INDEX_DAMAGED = QStringLiteral("本地索引已损坏，请扫描音色重建索引");

QString path_added_message(const QString& folder);    // "已添加扫描路径：{folder}"
QString path_removed_message(const QString& folder);  // "已删除扫描路径：{folder}"
QString scan_done_message(qsizetype count);           // status line after a scan
QString scan_done_scan_status(qsizetype count);       // scan status line after a scan
// The sentence the status line gains after a scan moved a damaged index aside to `moved`
// ("。损坏的索引已移至：{moved}"); empty when `moved` is empty.
QString damaged_index_moved_note(const QString& moved);

// Changes of the scan folder list, compared by exact text (letter case and separators count).
enum class ListChange { changed, already_listed, not_listed };
ListChange add_scan_folder(QStringList& folders, const QString& folder);
ListChange remove_scan_folder(QStringList& folders, const QString& folder);

// The instrument file name rule: the lower-cased name ends with ".nki".
bool is_nki_file_name(QStringView entry_name);
// The name without its last four characters; a name that is only dots before the suffix
// (".nki", "..nki") is kept whole.
QString sound_name_from_file_name(QStringView entry_name);

// Walks every scan folder in order (top-down; the files of a folder in file-system order before
// its subfolders, each subfolder completely before the next; nothing sorted) and returns every
// instrument file once, in discovery order. Texts that name no existing folder are skipped;
// links to folders (and Windows junctions) are not entered; a folder that cannot be listed is
// skipped with everything below it. Paths are built with the join rule of `style`; keys and
// libraries are formed against `cwd`. An instrument file whose path cannot be stored as it is
// (a name on it that is not text, a path beyond the system's limit) is not indexed; when
// `unindexable` is given, it receives the number of such files.
std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                             const QString& cwd,
                                             qsizetype* unindexable = nullptr);
// Host style, against the process's working folder.
std::vector<SoundEntry> scan_library_folders(const QStringList& scan_folders,
                                             qsizetype* unindexable = nullptr);

// The sentence the final scan texts gain when `count` instrument files could not be indexed,
// e.g. "。另有 2 个 .nki 文件的路径无法保存，未写入索引"; empty for 0.
QString unindexable_note(qsizetype count);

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
};

struct ScanOutcome {
    bool cancelled = false;         // stopped by ScanControl::cancel; `found` is then partial
    std::vector<SoundEntry> found;  // as scan_library_folders gives it when not cancelled
    qsizetype unindexable = 0;      // instrument files that could not be indexed (see above)
    // Scan folders (texts as listed, not empty) that named no folder or whose folder could not
    // be listed: a drive not connected, a folder renamed or locked. In list order.
    QStringList missing;
};

// scan_library_folders with progress and a way to stop.
ScanOutcome scan_library_folders(const QStringList& scan_folders, PathStyle style,
                                 const QString& cwd, const ScanControl& control);
ScanOutcome scan_library_folders(const QStringList& scan_folders, const ScanControl& control);

// A scan folder that is missing is as a drive not connected: its instruments stay indexed. This
// appends to `outcome.found`, after what was found, every row of the index at `db_path` whose
// path lies below one of `outcome.missing` (the folder's text and a separator, without letter
// case on Windows), and gives their number. Only removing the folder from the list and scanning
// drops them. A damaged index keeps nothing; any other failure to read it throws DatabaseError.
qsizetype keep_rows_of_missing_folders(const QString& db_path, ScanOutcome& outcome,
                                       PathStyle style = host_path_style());
// The sentence the final scan texts gain for the missing folders, e.g.
// "。未找到扫描路径：E:\Libraries，其中的音色保留上次的索引"; empty when none is missing.
QString missing_folders_note(const QStringList& missing);

// Scan progress in the style of the other scan texts.
QString scan_progress_scan_status(const ScanProgress& progress);
QString scan_progress_message(const ScanProgress& progress);
QString scan_writing_scan_status(qsizetype count);
inline const QString SCAN_STATUS_CANCELLED = QStringLiteral("状态：扫描已取消，索引未改变");
inline const QString MSG_SCAN_CANCELLED = QStringLiteral("扫描已取消，索引保持不变");
inline const QString MSG_SCAN_RUNNING = QStringLiteral("正在扫描音色……");
inline const QString SCAN_CANCEL_BUTTON_TEXT = QStringLiteral("取消扫描");
inline const QString SCAN_BUTTON_TEXT = QStringLiteral("扫描音色");

}  // namespace tembrio
