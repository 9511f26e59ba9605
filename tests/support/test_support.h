#pragma once

#include <QByteArray>
#include <QString>

namespace tembrio::test {

// Writes `bytes` to `path`, creating missing parent folders; fails the test on error.
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

// The source tree root (TEMBRIO_SOURCE_DIR, set by ctest).
QString source_dir();

}  // namespace tembrio::test
