#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tembrio {

// Renames `from` over `to` in one step; an existing file at `to` is replaced, also on Windows.
// Gives nullopt on success, otherwise the system's reason; `from` and `to` are then as before.
//
// On Windows another program reading `to` blocks the replacement while it holds the file open
// without delete sharing (as most programs, Qt's included, open files). The replacement is then
// tried again for about a second before it gives up; `before_retry`, when given, is called
// before each new attempt. A rename on POSIX is never blocked so.
std::optional<QString> replace_file(const QString& from, const QString& to,
                                    const std::function<void()>& before_retry = {});

}  // namespace tembrio
