#pragma once

#include <QString>

// The texts tembrio-cli alone writes: about its own arguments, the data folder it prepares and
// the terms file it edits. Texts the window shares stand in messages.h and the other units of
// messages/.
namespace tembrio {

// Arguments.
inline const QString UNKNOWN_OPTION_PREFIX = QStringLiteral("未知选项：");
inline const QString USAGE_ERROR_PREFIX = QStringLiteral("参数不对。用法：tembrio-cli ");
// "未知命令：{name}（tembrio-cli --help 列出全部命令）".
inline QString unknown_command_text(const QString& name) {
    return QStringLiteral("未知命令：") + name +
           QStringLiteral("（tembrio-cli --help 列出全部命令）");
}
inline const QString LIMIT_NEEDS_NUMBER = QStringLiteral("--limit 后面要跟一个数");
inline const QString LIMIT_NOT_A_NUMBER_PREFIX = QStringLiteral("--limit 后面要跟一个数：");
inline const QString LIMIT_TOO_LARGE_PREFIX = QStringLiteral("--limit 的数太大：");
inline const QString EMPTY_KEY_OR_TERM_PREFIX =
    QStringLiteral("键和词条不能为空。用法：tembrio-cli ");

// "无法准备数据文件夹 {folder}：{reason}".
inline QString data_folder_not_prepared_text(const QString& folder, const QString& reason) {
    return QStringLiteral("无法准备数据文件夹 %1：%2").arg(folder, reason);
}

// `analyze` and `cut`.
inline const QString SEGMENTER_NOT_LOADED_PREFIX = QStringLiteral("无法加载分词器：");

// `info`: a label and its value, and a list's items.
inline QString info_line(const QString& label, const QString& value) {
    return label + QStringLiteral("：") + value;
}
inline const QString INFO_LIST_SEPARATOR = QStringLiteral("，");
// "无法读取文件：{path}（{reason}）".
inline QString info_cannot_read_text(const QString& prefix, const QString& path,
                                     const QString& reason) {
    return prefix + path + QStringLiteral("（") + reason + QStringLiteral("）");
}

// `terms`: the user's terms file edited from the command line. `key` is quoted as “{key}”.
inline QString quoted_key(const QString& key) {
    return QStringLiteral("“") + key + QStringLiteral("”");
}
// "自定义词条文件有误，请先修正：{file}（{problem}）".
inline QString terms_file_unusable_text(const QString& file, const QString& problem) {
    return QStringLiteral("自定义词条文件有误，请先修正：%1（%2）").arg(file, problem);
}
inline const QString SAVE_TERMS_FAILED_PREFIX = QStringLiteral("保存自定义词条失败：");
inline QString terms_already_there_text(const QString& key) {
    return QStringLiteral("这些词条已在%1下").arg(quoted_key(key));
}
inline QString terms_added_text(const QString& key, qsizetype count) {
    return QStringLiteral("已为%1添加 %2 个词条").arg(quoted_key(key)).arg(count);
}
inline const QString NO_SUCH_KEY_PREFIX = QStringLiteral("自定义词条中没有该键：");
inline QString terms_not_there_text(const QString& key) {
    return QStringLiteral("%1下没有这些词条").arg(quoted_key(key));
}
inline const QString KEY_REMOVED_PREFIX = QStringLiteral("已删除自定义词条：");
inline QString terms_removed_text(const QString& key, qsizetype count) {
    return QStringLiteral("已从%1删除 %2 个词条").arg(quoted_key(key)).arg(count);
}

// The overall help (`tembrio-cli --help`).
inline const QString HELP_USAGE_TEXT = QStringLiteral(
    "用法：tembrio-cli COMMAND [OPTIONS] [--] [ARGS]\n"
    "      tembrio-cli --version\n");
inline const QString HELP_INTRO_TEXT =
    QStringLiteral("搜索 Tembrio 索引的 Kontakt 音色。\n\n命令：");
// The exit statuses, `locked` being the one of a locked index.
inline QString exit_statuses_help_text(int locked) {
    return QStringLiteral(
               "\n退出状态：0 成功（包括没有搜到结果）；1 需要你处理（没有扫描路径、"
               "没有找到音色、空的搜索文字……）；2 失败或参数不对；"
               "%1 索引正被另一个程序使用（稍后再试）。")
        .arg(locked);
}
inline const QString HELP_COMMAND_HELP_TEXT =
    QStringLiteral("`tembrio-cli COMMAND --help` 说明一个命令。");
// Before a command's usage in its own help.
inline const QString COMMAND_USAGE_PREFIX = QStringLiteral("用法：tembrio-cli ");

// "第 {line} 行不是有效的 UTF-8 文本": a line of `search -` that is not UTF-8.
inline QString line_not_utf8_text(qsizetype line) {
    return QStringLiteral("第 %1 行不是有效的 UTF-8 文本").arg(line);
}
// "第 {index} 个参数不是有效的 UTF-8 文本：", then the argument's bytes as far as they go.
inline QString argument_not_utf8_prefix(int index) {
    return QStringLiteral("第 %1 个参数不是有效的 UTF-8 文本：").arg(index);
}

// What each command does, as `tembrio-cli --help` lists it.
inline const QString ANALYZE_SUMMARY =
    QStringLiteral("以 JSON 输出一段搜索文字的分析结果（关键词、类别、词条）。");
inline const QString CUT_SUMMARY =
    QStringLiteral("像搜索那样把 TEXT 切成词，每行一个（--json：一个 JSON 数组）。");
inline const QString DICTIONARY_SUMMARY = QStringLiteral(
    "以 JSON 数组输出内置词典，每个元素是 {\"key\", \"terms\"} 对象，按词典表的顺序。");
inline const QString FAVORITES_SUMMARY = QStringLiteral(
    "列出收藏的音色（数据文件夹中的 favorites.json）；"
    "add 收藏音色文件 PATH，remove 取消收藏");
inline const QString INFO_SUMMARY = QStringLiteral(
    "显示音色文件（.nki）或音色库文件（.nicnt）自带的信息（名称、作者、厂商、标签；"
    "产品与公司）");
inline const QString KONTAKT_SUMMARY = QStringLiteral(
    "显示加载时会启动的 Kontakt 程序（已保存的设置、TEMBRIO_KONTAKT_EXE、"
    "注册表、默认安装位置）");
inline const QString PATHS_SUMMARY = QStringLiteral("列出扫描路径，每行一个");
inline const QString ADD_PATH_SUMMARY = QStringLiteral(
    "添加一个扫描路径（存为绝对路径）；已列出的同一文件夹被拒绝：Windows 上"
    "大小写和 / 与 \\ 的不同不算，其他系统按文字逐字比较");
inline const QString SEARCH_SUMMARY = QStringLiteral(
    "像窗口那样搜索索引，输出状态行和结果树（分组、音色库、带得分的音色），"
    "--json 则输出 JSON。QUERY 为 - 时，标准输入的每一行各得一行 JSON；"
    "--limit N 只保留每个列表的前 N 个结果。--ranked 另按相关度列出三个列表的"
    "全部结果各一次（\"ranked\"），--explain 再给出每个结果的特征和理由。");
inline const QString SIMILAR_SUMMARY =
    QStringLiteral("列出试听音频与 PATH 的最接近的音色，与“相似音色”相同（--limit N，默认 20）");
inline const QString SUGGEST_SUMMARY = QStringLiteral(
    "显示输入文字的联想（按中文前缀或子串、全拼或拼音首字母匹配的预设和词典键），"
    "最合适的在前，最多 10 个；--json 输出 JSON。");
inline const QString TERMS_SUMMARY = QStringLiteral(
    "列出自定义词条（数据文件夹中的 custom_terms.json），每行一个键，词条在制表符后；"
    "add 给 KEY 添加它还没有的 TERM，remove 删除 TERM（或整个 KEY）");
inline const QString RECENT_SUMMARY = QStringLiteral("列出最近发送到 Kontakt 的音色，最新的在前");
inline const QString LOAD_SUMMARY =
    QStringLiteral("用音色文件 PATH 启动 Kontakt，与窗口中的“加载到 Kontakt”相同");
inline const QString REMOVE_PATH_SUMMARY =
    QStringLiteral("删除一个已列出的扫描路径，按添加时的同一规则找到它");
inline const QString SCAN_SUMMARY = QStringLiteral("扫描列出的文件夹并替换索引，与“扫描音色”相同");

}  // namespace tembrio
