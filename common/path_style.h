#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace tembrio {

// How paths are written: the program uses the host's style; tests run the Windows rules (drive
// letters, "/" and "\" mixed) on any host.
enum class PathStyle { windows, posix };

PathStyle host_path_style();

// "\" for Windows, "/" for POSIX.
QChar path_separator(PathStyle style);

// Windows accepts both "/" and "\" as separators; POSIX only "/".
bool is_path_separator(QChar c, PathStyle style);

bool is_ascii_letter(QChar c);

// `folder`, the separator, `name`. No separator is added after a folder text that already ends
// with one (Windows: "/" or "\"), nor after a bare Windows drive ("D:" + "x" gives "D:x", the
// name in the drive's current folder, which is what the file system lists for "D:"). Nothing
// else is normalised.
QString join_path(const QString& folder, QStringView name, PathStyle style);

// `path` as the system writes it, for everything shown to the user, copied or handed to another
// program: in the Windows style every "/" becomes "\" ("D:/Libraries\\Pad.nki" gives
// "D:\\Libraries\\Pad.nki"); the POSIX style keeps the text as it is. Only separators change:
// letter case, repeated separators and "." or ".." components stay, so the text still names the
// same file. Stored texts (index rows, the scan folder list) keep their own form.
QString native_path(const QString& path, PathStyle style);
// Host style.
QString native_path(const QString& path);

// The text by which two scan folder texts count as one listed folder. Windows: "/" and "\" are
// one separator, a run of them counts once (but a leading "\\" of a share stays), a separator at
// the end counts for nothing except after a drive ("D:\" is not "D:"), and letter case does not
// count. POSIX: the text itself, exactly.
QString scan_folder_list_key(const QString& folder, PathStyle style);

}  // namespace tembrio
