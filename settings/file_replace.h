#pragma once

#include <QString>
#include <optional>

namespace tembrio {

// Renames `from` over `to` in one step; an existing file at `to` is replaced, also on Windows.
// Gives nullopt on success, otherwise the system's reason.
std::optional<QString> replace_file(const QString& from, const QString& to);

}  // namespace tembrio
