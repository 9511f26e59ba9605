#pragma once

#include <QString>
#include <QStringList>

#include "index/library_scan.h"
#include "kontakt/kontakt_launcher.h"
#include "search/scoring.h"
#include "search/search_flow.h"

// Every text the window and tembrio-cli show the user about the scan folders, a scan and a
// search. The core libraries give values and kinds; the texts are made here.
namespace tembrio {

// Texts of a start of the window that fails: the box's title and the reasons' prefixes.
inline const QString START_FAILED_TITLE = QStringLiteral("Tembrio 无法启动");
inline const QString DATA_FOLDER_FAILED_PREFIX = QStringLiteral("无法创建数据文件夹：");
inline const QString START_UP_FAILED_PREFIX = QStringLiteral("启动失败：");

// Texts of the scan folder list and of the scan, shared by the window and tembrio-cli.
inline const QString FOLDER_CHOOSER_CAPTION = QStringLiteral("选择 Kontakt 音色总目录");
inline const QString MSG_PATH_EXISTS = QStringLiteral("该路径已存在");
inline const QString MSG_SELECT_PATH_FIRST = QStringLiteral("请先选择一个扫描路径");
inline const QString MSG_ADD_PATH_FIRST = QStringLiteral("请先添加扫描路径");
// "文件夹不存在：{folder}" and "扫描路径列表中没有该路径：{folder}" (tembrio-cli's add-path and
// remove-path).
inline const QString FOLDER_MISSING_PREFIX = QStringLiteral("文件夹不存在：");
inline const QString FOLDER_NOT_LISTED_PREFIX = QStringLiteral("扫描路径列表中没有该路径：");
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
// The scan status line at start when the index holds `count` (> 0) instruments:
// "状态：索引中共有 {count} 个音色".
QString indexed_count_scan_status(qsizetype count);
// The sentence the status line gains after a scan moved a damaged index aside to `moved`
// ("。损坏的索引已移至：{moved}"); empty when `moved` is empty.
QString damaged_index_moved_note(const QString& moved);

// The sentence the final scan texts gain when `count` instrument files could not be indexed,
// e.g. "。另有 2 个 .nki 文件的路径无法保存，未写入索引"; empty for 0.
QString unindexable_note(qsizetype count);
// The sentence the final scan texts gain for the missing folders, e.g.
// "。未找到扫描路径：E:\Libraries，其中的音色保留上次的索引"; empty when none is missing.
QString missing_folders_note(const QStringList& missing,
                             PathStyle style = host_path_style());
// The sentence the final scan texts gain for folders inside scan folders that could not be
// listed, e.g. "。无法读取的文件夹：E:\Libraries\Strings\Legato，其中的音色保留上次的索引";
// the first UNREADABLE_FOLDERS_NAMED are named, then "等 {n} 个文件夹". Empty when none.
inline constexpr qsizetype UNREADABLE_FOLDERS_NAMED = 3;
QString unreadable_folders_note(const QStringList& unreadable);

// Scan progress in the style of the other scan texts.
QString scan_progress_scan_status(const ScanProgress& progress);
QString scan_progress_message(const ScanProgress& progress);
QString scan_writing_scan_status(qsizetype count);
inline const QString SCAN_STATUS_CANCELLED = QStringLiteral("状态：扫描已取消，索引未改变");
inline const QString MSG_SCAN_CANCELLED = QStringLiteral("扫描已取消，索引保持不变");
inline const QString MSG_SCAN_RUNNING = QStringLiteral("正在扫描音色……");
inline const QString SCAN_CANCEL_BUTTON_TEXT = QStringLiteral("取消扫描");
inline const QString SCAN_BUTTON_TEXT = QStringLiteral("扫描音色");

// Texts of a search that stops before its results, shared by the window and tembrio-cli.
inline const QString MSG_ENTER_QUERY = QStringLiteral("请输入搜索内容");
// The window's status line while a search takes longer than a moment.
inline const QString MSG_SEARCHING = QStringLiteral("正在搜索…");
inline const QString MSG_NO_INDEX = QStringLiteral("没有可搜索的本地索引，请先扫描音色");
inline const QString ANALYSIS_FAILED_PREFIX = QStringLiteral("分析查询失败：");
inline const QString READ_INDEX_FAILED_PREFIX = QStringLiteral("读取索引失败：");

// "搜索完成：精准结果 {p} 个，其他结果 {b} 个。"
QString search_status_text(qsizetype precise_count, qsizetype broad_count);

// The two bucket headers: "精准结果（{n}）" and "其他结果（{n}）".
QString precise_header_text(qsizetype count);
QString broad_header_text(qsizetype count);

// The sentence the window's status line gains after a search that found nothing (SearchRun's
// hints): "可以试试：{a}、{b}、{c}。"; empty when there is nothing to try.
QString search_hint_text(const QStringList& hints);

// The whole status sentence of a search with results: the count of both lists, the related
// list's (nothing for 0), what to try when nothing was found ("可以试试：…") and the
// dictionary's note.
QString search_status_sentence(qsizetype precise_count, qsizetype broad_count,
                               qsizetype related_count, const QStringList& hints,
                               const QString& note);

// The same for a run made whole.
QString search_run_status(const SearchRun& run);

// The five tooltip lines of a hit, joined by "\n", without a final line feed; an empty list is
// written as "无", the others joined by ", ". A hit with terms found in its metadata has a sixth
// line naming them.
QString result_tooltip(const ScoredResult& result);

// Texts of a load, shared by the window and the command line.
inline const QString LOAD_FAILED_TITLE = QStringLiteral("加载失败");
inline const QString INSTRUMENT_MISSING_STATUS =
    QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描");
inline const QString INSTRUMENT_MISSING_TEXT =
    QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描。");
// Kontakt is named without a version: which one is installed is not known here.
inline const QString NO_KONTAKT_STATUS = QStringLiteral("未检测到 Kontakt");
inline const QString NO_KONTAKT_TEXT = QStringLiteral(
    "未检测到 Kontakt 可执行文件。\n"
    "\n"
    "请先点击“设置 Kontakt 路径”，手动选择 Kontakt 的程序文件；\n"
    "也可以设置环境变量 TEMBRIO_KONTAKT_EXE。");
inline const QString START_FAILED_STATUS = QStringLiteral("发送到 Kontakt 失败");
inline const QString START_FAILED_FALLBACK_TEXT = QStringLiteral("调用 Kontakt 失败。");

// The chooser behind "设置 Kontakt 路径": its title, and its filter (Windows' programs, or any
// file elsewhere, where a program has no suffix of its own).
inline const QString KONTAKT_CHOOSER_TITLE = QStringLiteral("选择 Kontakt 程序");
inline QString kontakt_chooser_filter(PathStyle style) {
    return style == PathStyle::windows ? QStringLiteral("程序 (*.exe)")
                                       : QStringLiteral("程序 (*)");
}

// What to tell the user about a load: the status text always, a warning box when `box_title`
// is not empty.
struct LoadTexts {
    QString status_text;
    QString box_title;
    QString box_text;
};
LoadTexts load_texts(const LoadReport& report);

}  // namespace tembrio
