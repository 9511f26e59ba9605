#pragma once

#include <QString>

namespace tembrio::test {

// Makes `link` a symbolic link to `target` (a file or a folder, which must exist) through the
// platform's own means. Gives an empty text on success, otherwise why no link could be made
// here, for the test to skip with.
QString make_link(const QString& target, const QString& link);

// Removes the link itself, never what it points to. Folders holding links are emptied of them
// first: Qt's recursive removal follows a link that Windows does not report as one (Wine's).
bool remove_link(const QString& link);

}  // namespace tembrio::test
