#pragma once

#include <QString>

namespace tembrio::test {

// Makes `link` a symbolic link to `target` (a file or a folder, which must exist) through the
// platform's own means. Gives an empty text on success, otherwise why no link could be made
// here, for the test to skip with.
QString make_link(const QString& target, const QString& link);

}  // namespace tembrio::test
