// The one unit that starts the platform's file manager.
#include "app/folder_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "messages/window_texts.h"

namespace tembrio {

QString explorer_select_command_line(const QString& file) {
    QString native = file;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("/select,\"") + native + QLatin1Char('"');
}

QString desktop_opener_failure_reason(const QString& found_xdg_open) {
    if (found_xdg_open.isEmpty()) {
        return NO_FOLDER_OPENER_TEXT;
    }
    return FOLDER_OPENER_SILENT_TEXT;
}

QString folder_not_opened_text(const QString& reason) {
    const QString why = reason.trimmed().isEmpty() ? NO_REASON_GIVEN_TEXT : reason;
    return FOLDER_NOT_OPENED_PREFIX + why;
}

namespace {

class SystemFolderOpener final : public FolderOpener {
public:
    FolderOpening open_folder(const QString& file, const QString& folder) override {
        FolderOpening opening;
#ifdef Q_OS_WIN
        // No shell: Explorer is started directly, with the command line written as Explorer
        // parses it (Qt's own quoting would leave a path with commas unquoted).
        (void)folder;
        QProcess explorer;
        explorer.setProgram(QStringLiteral("explorer.exe"));
        explorer.setNativeArguments(explorer_select_command_line(file));
        opening.opened = explorer.startDetached();
        if (!opening.opened) opening.reason = explorer.errorString();
#else
        (void)file;
        opening.opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        if (!opening.opened) {
            opening.reason = desktop_opener_failure_reason(
                QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
        }
#endif
        return opening;
    }
};

}  // namespace

std::unique_ptr<FolderOpener> make_folder_opener() {
    return std::make_unique<SystemFolderOpener>();
}

}  // namespace tembrio
