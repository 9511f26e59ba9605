#pragma once

#include <QString>

namespace tembrio::cli {

// A text as plain (non-JSON) output shows it on a terminal: every control character is written
// in a visible escaped form instead of reaching the terminal, so a file name cannot move the
// cursor, change colours or break a line of the result tree. "\n", "\r" and "\t" for line feed,
// carriage return and tab; "\xHH" for the other C0 controls and DEL; "\u0080".."\u009f" for
// the C1 controls. Everything else, the backslash of a Windows path included, stays as it is.
QString terminal_text(const QString& text);

}  // namespace tembrio::cli
