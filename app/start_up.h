#pragma once

#include <QString>
#include <memory>

namespace tembrio {

class Dialogs;
class Tembrio;

// The title of the box that says why the program could not start.
inline const QString START_FAILED_TITLE = QStringLiteral("Tembrio 无法启动");

// The start-up sequence: the data folder, then the window (which prepares the index and the scan
// folder list). A failure ends the start with no window: its reason is written to standard
// error and, when `box` is given, shown in a warning box through it first, since a program
// started from the desktop has no standard error anyone reads. Gives the window, or null after
// a failure.
std::unique_ptr<Tembrio> start_window(Dialogs* box);

// Whether a box can be seen and closed where the application runs: not on a platform without a
// screen ("offscreen", "minimal"), where it would wait for a click that never comes.
bool platform_shows_boxes();

}  // namespace tembrio
