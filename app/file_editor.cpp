#include "app/file_editor.h"

#include <QDesktopServices>
#include <QUrl>
#include <QtGlobal>

namespace tembrio {

QString notepad_program(const QString& system_root) {
    const QString root = system_root.isEmpty() ? QStringLiteral("C:\\Windows") : system_root;
    return join_path(join_path(root, u"System32", PathStyle::windows), u"notepad.exe",
                     PathStyle::windows);
}

bool open_for_editing(const QString& path, PathStyle style, const QString& system_root,
                      const std::function<bool(const QString& path)>& open_with_association,
                      const ProcessStarter& start_program) {
    if (open_with_association(path)) return true;
    if (style != PathStyle::windows) return false;
    return start_program(notepad_program(system_root), native_path(path, style)).started;
}

bool open_for_editing(const QString& path) {
    return open_for_editing(
        path, host_path_style(), qEnvironmentVariable("SystemRoot"),
        [](const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); },
        [](const QString& program, const QString& argument) {
            return start_detached(program, argument);
        });
}

}  // namespace tembrio
