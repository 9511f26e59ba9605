#pragma once

#include <QString>

namespace tembrio {

// Texts about the user's favourites and recently loaded instruments, shared by the window and
// the command line.
inline const QString MY_GROUP_TEXT = QStringLiteral("我的");
inline const QString FAVORITES_TEXT = QStringLiteral("收藏");
inline const QString RECENT_TEXT = QStringLiteral("最近加载");
inline const QString ADD_FAVORITE_TEXT = QStringLiteral("收藏");
inline const QString REMOVE_FAVORITE_TEXT = QStringLiteral("取消收藏");
inline const QString FAVORITE_MARK = QStringLiteral("★");
inline const QString MISSING_FILE_MARK = QStringLiteral("（文件不存在）");
inline const QString FAVORITE_ADDED_STATUS = QStringLiteral("已收藏：");
inline const QString FAVORITE_REMOVED_STATUS = QStringLiteral("已取消收藏：");
inline const QString ALREADY_FAVORITE_STATUS = QStringLiteral("已在收藏中：");
inline const QString NOT_FAVORITE_STATUS = QStringLiteral("不在收藏中：");
inline const QString INSTRUMENT_NOT_FOUND_STATUS = QStringLiteral("找不到音色文件：");
inline const QString NOT_AN_INSTRUMENT_STATUS = QStringLiteral("只能收藏 .nki 音色文件：");
inline const QString FAVORITES_SAVE_FAILED = QStringLiteral("保存收藏失败：");
inline const QString RECENT_SAVE_FAILED = QStringLiteral("未能记入最近加载：");

}  // namespace tembrio
