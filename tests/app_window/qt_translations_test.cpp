// Qt's own texts (dialog buttons, the folder dialog) in Chinese where the translations are found.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/qt_translations.h"

namespace tembrio {

class QtTranslationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chinese_texts_from_the_first_folder_that_has_them() {
        // The program's own folder (the Windows build ships them there), or Qt's.
        QString system;
        for (const QString& folder : qt_translation_folders()) {
            if (QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_zh_CN.qm")))) {
                system = folder;
                break;
            }
        }
        if (system.isEmpty()) {
            QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
        }
        QDialogButtonBox before(QDialogButtonBox::Cancel);
        QCOMPARE(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const QString used = install_qt_translations(*qApp, {empty.path(), system});
        QCOMPARE(used, system);
        QDialogButtonBox after(QDialogButtonBox::Cancel);
        QCOMPARE(after.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }

    void nothing_installed_when_no_folder_has_them() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QCOMPARE(install_qt_translations(*qApp, {empty.path()}), QString());
    }

    void the_program_folder_comes_first() {
        const QStringList folders = qt_translation_folders();
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders.front(),
                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")));
    }
};

}  // namespace tembrio

QTEST_MAIN(tembrio::QtTranslationsTest)
#include "qt_translations_test.moc"
