#pragma once

#include <QString>
#include <memory>

namespace tembrio {

// What became of a request to show a folder: `opened`, or why not, in the user's words
// (possibly empty when the system gave no reason).
struct FolderOpening {
    bool opened = false;
    QString reason;
};

// Shows an instrument's folder in the system's file manager. The window calls it for
// "打开所在文件夹"; tests install a fake that records the request.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // Opens `folder`, the folder `file` lies in; on Windows Explorer opens with `file`
    // selected.
    virtual FolderOpening open_folder(const QString& file, const QString& folder) = 0;
};

// The file manager of this platform: on Windows Explorer, elsewhere the desktop's handler for
// folders.
std::unique_ptr<FolderOpener> make_folder_opener();

// The command line after "explorer.exe" that opens Explorer with `file` selected:
// /select,"<file with backslashes>". Explorer reads its own command line, splitting at commas
// outside quotes, so the path is quoted as a whole whatever it holds.
QString explorer_select_command_line(const QString& file);

// Why the desktop could not show a folder where Qt gives no reason: without `xdg-open` on the
// search path (`found_xdg_open` empty) no file manager can be asked; otherwise the one asked
// did not answer.
QString desktop_opener_failure_reason(const QString& found_xdg_open);

// The status line for a folder that could not be shown: "打开所在文件夹失败：{reason}".
QString folder_not_opened_text(const QString& reason);

}  // namespace tembrio
