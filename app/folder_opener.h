#pragma once

#include <QString>

#include <memory>

namespace tembrio {

// Shows an instrument's folder in the system's file manager. The window calls it for
// "打开所在文件夹"; tests install a fake that records the request.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // Opens `folder`, the folder `file` lies in; on Windows Explorer opens with `file`
    // selected. False when the file manager could not be started.
    virtual bool open_folder(const QString& file, const QString& folder) = 0;
};

// The file manager of this platform: on Windows Explorer, elsewhere the desktop's handler for
// folders.
std::unique_ptr<FolderOpener> make_folder_opener();

// The command line after "explorer.exe" that opens Explorer with `file` selected:
// /select,"<file with backslashes>". Explorer reads its own command line, splitting at commas
// outside quotes, so the path is quoted as a whole whatever it holds.
QString explorer_select_command_line(const QString& file);

}  // namespace tembrio
