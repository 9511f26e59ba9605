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

}  // namespace tembrio
