#pragma once

#include <QString>

// The texts of the window's own widgets and of the statuses its panes give without a use case
// behind them (copying, choosing, the Kontakt setting, prehear). Texts that tembrio-cli shares
// stand in messages.h and the other units of messages/.
namespace tembrio {

// The result pane.
inline const QString LOAD_INTO_KONTAKT_TEXT = QStringLiteral("加载到 Kontakt");
inline const QString EXPAND_ALL_TEXT = QStringLiteral("展开全部");
inline const QString COLLAPSE_ALL_TEXT = QStringLiteral("收起全部");
inline const QString RANKED_VIEW_TEXT = QStringLiteral("按相关度排列");
inline const QString PREHEAR_TEXT = QStringLiteral("试听");
inline const QString RESULT_NAME_LABEL = QStringLiteral("结果名称");
inline const QString RESULT_PATH_LABEL = QStringLiteral("文件路径");
inline const QString COPY_NAME_TEXT = QStringLiteral("复制名称");
inline const QString COPY_PATH_TEXT = QStringLiteral("复制路径");
inline const QString OPEN_FOLDER_TEXT = QStringLiteral("打开所在文件夹");
inline const QString NO_NAME_TO_COPY = QStringLiteral("没有可复制的名称");
inline const QString NAME_COPIED_PREFIX = QStringLiteral("已复制名称：");
inline const QString NO_PATH_TO_COPY = QStringLiteral("没有可复制的路径");
inline const QString PATH_COPIED = QStringLiteral("已复制完整路径");
inline const QString FOLDER_GONE_STATUS =
    QStringLiteral("所在文件夹不存在，可能路径已失效，请重新扫描");
inline const QString FOLDER_OPENED_PREFIX = QStringLiteral("已打开所在文件夹：");
// A load or a star asked for with no hit current, or with a library or bucket current.
inline const QString CHOOSE_INSTRUMENT_FIRST = QStringLiteral("请先选择一个音色");
inline const QString CHOOSE_INSTRUMENT_NOT_GROUP = QStringLiteral("请选择具体音色，不要选分组目录");
// Between a status and what it adds ("已发送到 Kontakt：…；未能记入最近加载：…").
inline const QString STATUS_JOINER = QStringLiteral("；");
// "打开所在文件夹": why no file manager opened the folder, and the status that says so.
inline const QString NO_FOLDER_OPENER_TEXT = QStringLiteral(
    "系统中没有可打开文件夹的程序（未找到 xdg-open），"
    "请安装 xdg-utils 或一个文件管理器");
inline const QString FOLDER_OPENER_SILENT_TEXT =
    QStringLiteral("文件管理器没有响应（xdg-open 未能打开这个文件夹）");
inline const QString NO_REASON_GIVEN_TEXT = QStringLiteral("系统没有给出原因");
inline const QString FOLDER_NOT_OPENED_PREFIX = QStringLiteral("打开所在文件夹失败：");

// Prehear.
// Why a preview cannot be played through the system's audio output.
inline const QString NO_AUDIO_OUTPUT_TEXT = QStringLiteral("没有可用的音频输出设备");
inline const QString AUDIO_FORMAT_UNSUPPORTED_TEXT =
    QStringLiteral("音频输出设备不支持此试听文件的格式");
inline const QString AUDIO_OUTPUT_NOT_OPENED_TEXT = QStringLiteral("无法打开音频输出设备");
inline const QString NO_PREVIEW_TEXT = QStringLiteral("该音色没有试听文件");
inline const QString PREVIEWING_PREFIX = QStringLiteral("正在试听：");
inline const QString PREVIEW_FAILED_PREFIX = QStringLiteral("试听失败：");
inline const QString PREVIEW_ENDED_TEXT = QStringLiteral("试听结束");

// The search pane.
inline const QString SEARCH_PLACEHOLDER_TEXT =
    QStringLiteral("输入中文描述，例如：温暖的弦乐 / 女声 / 失真吉他 / 鼓组 / 太鼓 / 古筝");
inline const QString SEARCH_BUTTON_TEXT = QStringLiteral("搜索");
inline const QString INSTANT_SEARCH_TEXT = QStringLiteral("即时搜索");

// The scan folder pane.
inline const QString SCAN_FOLDERS_LABEL =
    QStringLiteral("扫描路径（建议添加 Kontakt 音色总目录，程序会自动递归扫描）");
inline const QString ADD_PATH_BUTTON_TEXT = QStringLiteral("添加扫描路径");
inline const QString REMOVE_PATH_BUTTON_TEXT = QStringLiteral("删除选中路径");
inline const QString SCAN_STATUS_NOT_SCANNED = QStringLiteral("状态：未扫描");
// The lines of a scan's later phases before their first count (both labels show the phase).
inline const QString METADATA_PHASE_LINE = QStringLiteral("正在读取音色信息…");
inline const QString LISTENING_PHASE_LINE = QStringLiteral("正在分析试听音频…");
inline const QString SEARCH_FILE_PHASE_LINE = QStringLiteral("正在写入搜索索引文件…");
// The scan status beside a phase's line in the status bar.
inline QString scan_phase_status(const QString& line) { return QStringLiteral("状态：") + line; }
// The status bar's line while the index is written (the scan status has its own wording).
inline QString scan_writing_message(qsizetype count) {
    return QStringLiteral("正在写入索引，共 %1 个音色").arg(count);
}

// The setup pane: the Kontakt executable and the user's terms.
inline const QString SET_KONTAKT_BUTTON_TEXT = QStringLiteral("设置 Kontakt 路径");
inline const QString CUSTOM_TERMS_BUTTON_TEXT = QStringLiteral("自定义词条");
inline const QString SETTING_FAILED_TITLE = QStringLiteral("设置失败");
inline const QString CHOSEN_FILE_MISSING_TEXT = QStringLiteral("选择的文件不存在，请重新选择。");
inline const QString SAVE_KONTAKT_FAILED_PREFIX = QStringLiteral("保存 Kontakt 路径失败：");
inline const QString KONTAKT_SET_STATUS_PREFIX = QStringLiteral("已设置 Kontakt 路径：");
inline const QString SETTING_DONE_TITLE = QStringLiteral("设置成功");
inline const QString KONTAKT_SAVED_TEXT_PREFIX = QStringLiteral("已保存 Kontakt 路径：\n");

// The frame.
inline const QString READY_STATUS = QStringLiteral("准备就绪");
inline const QString SAVE_LAYOUT_FAILED_PREFIX = QStringLiteral("保存窗口布局失败：");
// Start-up failures written to standard error: "Tembrio：{reason}".
inline QString start_up_error_line(const QString& reason) {
    return QStringLiteral("Tembrio：") + reason;
}

// "刚刚已发送到 Kontakt：{name}，未重复启动": a second load of the same file at once.
inline QString launch_repeat_text(const QString& name) {
    return QStringLiteral("刚刚已发送到 Kontakt：") + name + QStringLiteral("，未重复启动");
}

}  // namespace tembrio
