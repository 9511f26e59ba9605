// The one unit that starts the platform's file manager.
#include "app/folder_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace tembrio {

QString explorer_select_command_line(const QString& file) {
    QString native = file;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("/select,\"") + native + QLatin1Char('"');
}

namespace {

class SystemFolderOpener final : public FolderOpener {
public:
    bool open_folder(const QString& file, const QString& folder) override {
#ifdef Q_OS_WIN
        // No shell: Explorer is started directly, with the command line written as Explorer
        // parses it (Qt's own quoting would leave a path with commas unquoted).
        (void)folder;
        QProcess explorer;
        explorer.setProgram(QStringLiteral("explorer.exe"));
        explorer.setNativeArguments(explorer_select_command_line(file));
        return explorer.startDetached();
#else
        (void)file;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
    }
};

}  // namespace

std::unique_ptr<FolderOpener> make_folder_opener() {
    return std::make_unique<SystemFolderOpener>();
}

}  // namespace tembrio
