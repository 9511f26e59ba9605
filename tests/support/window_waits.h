#pragma once

#include <QSignalSpy>
#include <functional>

namespace tembrio::test {

// Generous: the machine running the tests may be busy; a wait that succeeds returns at once.
inline constexpr int WINDOW_WORK_TIMEOUT_MS = 60000;

// Runs `action` and waits until `object` emits `done` (which `action` itself may already have
// emitted). False when it never comes.
template <typename Object, typename Signal>
bool run_and_wait(Object* object, Signal done, const std::function<void()>& action,
                  int timeout_ms = WINDOW_WORK_TIMEOUT_MS) {
    QSignalSpy spy(object, done);
    action();
    return !spy.isEmpty() || spy.wait(timeout_ms);
}

}  // namespace tembrio::test
