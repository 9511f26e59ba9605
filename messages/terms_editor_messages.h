#pragma once

#include <QString>

namespace tembrio {

// The texts of the editor of the user's own terms and of the button that opens it.
inline const QString TERMS_EDITOR_TITLE = QStringLiteral("自定义词条");
inline const QString TERMS_KEY_HEADER = QStringLiteral("键");
inline const QString TERMS_TERMS_HEADER = QStringLiteral("词条（用逗号分隔）");
inline const QString TERMS_ADD_ROW_TEXT = QStringLiteral("添加一行");
inline const QString TERMS_REMOVE_ROW_TEXT = QStringLiteral("删除所选行");
inline const QString TERMS_OPEN_IN_EDITOR_TEXT = QStringLiteral("用系统编辑器打开");
inline const QString TERMS_SAVE_TEXT = QStringLiteral("保存");
inline const QString TERMS_CANCEL_TEXT = QStringLiteral("取消");
inline const QString TERMS_SEPARATOR = QStringLiteral("，");
inline const QString TERMS_EDITOR_HINT = QStringLiteral(
    "每行一个键及其词条，词条之间用逗号分隔；搜索键时也会按这些词条查找。保存后下次搜索生效。");
inline const QString TERMS_SAVE_FAILED_PREFIX = QStringLiteral("保存自定义词条失败：");
inline const QString TERMS_CREATE_FAILED_PREFIX = QStringLiteral("创建自定义词条文件失败：");

// A malformed file is left as it is.
inline QString terms_file_refused_text(const QString& shown_path, const QString& problem) {
    return QStringLiteral("自定义词条文件有误，未作改动：%1（%2）。请用系统编辑器修正后再打开。")
        .arg(shown_path, problem);
}
inline QString terms_row_without_key_text(int row) {
    return QStringLiteral("第 %1 行有词条但没有键").arg(row);
}
inline QString terms_open_failed_text(const QString& shown_path) {
    return QStringLiteral("无法打开自定义词条文件：") + shown_path;
}
inline QString terms_opened_text(const QString& shown_path) {
    return QStringLiteral("已打开自定义词条文件：%1（保存后下次搜索生效）").arg(shown_path);
}
inline QString terms_saved_text(qsizetype keys) {
    return QStringLiteral("已保存自定义词条：%1 个键（下次搜索生效）").arg(keys);
}
inline const QString TERMS_EDIT_CANCELLED = QStringLiteral("未保存自定义词条");

}  // namespace tembrio
