#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tembrio {

// The folders Qt's own translations (the texts of its file dialogs, buttons and context menus)
// are looked for in, first found wins: "translations" beside the program (the Windows zip ships
// them there), then Qt's own translations folder (on Debian, from qt6-translations-l10n).
QStringList qt_translation_folders();

// Installs Qt's Simplified Chinese translations into `app` from the first of `folders` that
// holds them. Gives the folder they were loaded from, empty when none holds them (Qt's texts
// then stay in English; nothing else changes).
QString install_qt_translations(QCoreApplication& app, const QStringList& folders);

}  // namespace tembrio
