#pragma once

#include <QString>

namespace tembrio {

// The "关于" button of the window and the box it shows (its text is version_line()).
inline const QString ABOUT_BUTTON_TEXT = QStringLiteral("关于");
inline const QString ABOUT_BOX_TITLE = QStringLiteral("关于 Tembrio");

}  // namespace tembrio
