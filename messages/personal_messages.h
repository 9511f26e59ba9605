#pragma once

#include <QString>

#include "messages/personal_texts.h"

namespace tembrio {

// The window's texts about the user's favourites and recently loaded instruments.

// The result tree's header of a personal list: "收藏（3）".
inline QString personal_header_text(const QString& list_name, qsizetype count) {
    return QStringLiteral("%1（%2）").arg(list_name).arg(count);
}
// The status line once a personal list is shown: "收藏：3 个音色".
inline QString personal_list_status(const QString& list_name, qsizetype count) {
    return QStringLiteral("%1：%2 个音色").arg(list_name).arg(count);
}

}  // namespace tembrio
