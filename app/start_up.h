#pragma once

#include <memory>

namespace tembrio {

class Dialogs;
class Tembrio;

// The start-up sequence: the allocator's setting (prepare_allocator), the data folder, then the
// window (which prepares the index and the scan folder list). A failure ends the start with no window: its reason is written to standard
// error and, when `box` is given, shown in a warning box (START_FAILED_TITLE, messages/) through
// it first, since a program started from the desktop has no standard error anyone reads. Gives
// the window, or null after a failure.
std::unique_ptr<Tembrio> start_window(Dialogs* box);

// Whether a box can be seen and closed where the application runs: not on a platform without a
// screen ("offscreen", "minimal"), where it would wait for a click that never comes.
bool platform_shows_boxes();

}  // namespace tembrio
