#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

namespace tembrio {

// One launch per intent: a file started less than LAUNCH_REPEAT_WINDOW ago is not started
// again. The clock is injectable so the rule can be checked without waiting.
class LaunchGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds LAUNCH_REPEAT_WINDOW{2000};

    LaunchGuard();
    void set_clock(std::function<Clock::time_point()> clock);

    // Whether `path` was started within the window before now.
    bool recently_started(const QString& path) const;
    // Records that `path` was started now.
    void record_start(const QString& path);

private:
    std::function<Clock::time_point()> clock_;
    QHash<QString, Clock::time_point> started_;
};

// The status line for a refused repeat: "刚刚已发送到 Kontakt：{name}，未重复启动"
QString launch_repeat_message(const QString& source_text);

}  // namespace tembrio
