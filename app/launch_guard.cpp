#include "app/launch_guard.h"
#include "messages/window_texts.h"

#include <utility>

namespace tembrio {

LaunchGuard::LaunchGuard() : clock_([] { return Clock::now(); }) {}

void LaunchGuard::set_clock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

bool LaunchGuard::recently_started(const QString& path) const {
    const auto it = started_.constFind(path);
    return it != started_.constEnd() && clock_() - *it < LAUNCH_REPEAT_WINDOW;
}

void LaunchGuard::record_start(const QString& path) {
    const Clock::time_point now = clock_();
    // Entries older than the window decide nothing any more.
    for (auto it = started_.begin(); it != started_.end();) {
        it = now - *it >= LAUNCH_REPEAT_WINDOW ? started_.erase(it) : std::next(it);
    }
    started_.insert(path, now);
}

QString launch_repeat_message(const QString& source_text) {
    return launch_repeat_text(source_text);
}

}  // namespace tembrio
