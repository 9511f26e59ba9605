#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace tembrio {

namespace {

// qtbase holds the widgets' and dialogs' texts; "qt" is the older catalogue that loads it.
const QString QT_CATALOGUE = QStringLiteral("qtbase_zh_CN");

}  // namespace

QStringList qt_translation_folders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString install_qt_translations(QCoreApplication& app, const QStringList& folders) {
    for (const QString& folder : folders) {
        // Owned by the application: it lives as long as the texts it gives.
        auto* translator = new QTranslator(&app);
        if (translator->load(QT_CATALOGUE, folder)) {
            app.installTranslator(translator);
            return folder;
        }
        delete translator;
    }
    return {};
}

}  // namespace tembrio
