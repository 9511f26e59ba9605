#pragma once

#include <QFile>
#include <QString>

namespace tembrio {

enum class RegularFileOpen {
    opened,       // `file` is open for reading
    not_a_file,   // the name is there but no regular file (folder, FIFO, device, socket)
    cannot_open,  // missing, no access, or any other failure of the system's open
};

// Opens `path` read-only into `file`, which must be closed, only when the opened handle is a
// regular file: a FIFO, a device or a folder under that name is refused without being waited on
// (the open itself never blocks), and the check is made on the handle, so a file swapped for a
// FIFO between a listing and the open is refused too. `mode` may add flags such as Unbuffered.
RegularFileOpen open_regular_file(QFile& file, const QString& path,
                                  QIODevice::OpenMode mode = QIODevice::ReadOnly);

}  // namespace tembrio
