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

}  // namespace tembrio
