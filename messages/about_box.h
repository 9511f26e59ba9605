#pragma once

#include <QString>

namespace tembrio {

// The "关于" button of the window and the box it opens (AboutDialog): the version line
// (version_line()), what Tembrio is, the data folder and the third-party notices.
inline const QString ABOUT_BUTTON_TEXT = QStringLiteral("关于");
inline const QString ABOUT_BOX_TITLE = QStringLiteral("关于 Tembrio");
inline const QString ABOUT_SUMMARY = QStringLiteral(
    "为磁盘上的 Kontakt 音色库（.nki 文件）建立索引，用中文或英文描述查找音色，"
    "再交给 Kontakt 加载。不需要网络，也不向任何地方发送数据。");
inline const QString ABOUT_DATA_FOLDER_PREFIX = QStringLiteral("数据文件夹：");
inline const QString ABOUT_OPEN_DATA_FOLDER = QStringLiteral("打开数据文件夹");
inline const QString ABOUT_OPEN_FAILED_TITLE = QStringLiteral("打开失败");
inline const QString ABOUT_LICENCE_LINE = QStringLiteral(
    "Tembrio 以 MIT 许可证发布。所含第三方软件的版权声明和许可证"
    "（THIRD-PARTY-NOTICES.txt）：");

inline QString about_open_failed_text(const QString& folder) {
    return QStringLiteral("无法打开数据文件夹：") + folder;
}

// Where the notices file was looked for and not found.
inline QString about_notices_missing_text(const QString& program_folder) {
    return QStringLiteral("未找到第三方软件声明 THIRD-PARTY-NOTICES.txt（应在程序旁边：") +
           program_folder + QStringLiteral("）。");
}

}  // namespace tembrio
