#pragma once

// The pacing the scan's later phases share: their writes committed in batches of a number of
// rows or an amount of time, whichever comes first, and their progress reported at most once
// per interval.
#include <chrono>

namespace tembrio {

// Commits `Writer`'s open transaction every `rows` rows or `time`, whichever comes first.
// `Writer` has in_transaction(), begin() and commit().
template <typename Writer>
class CommitBatches {
public:
    CommitBatches(Writer& writer, int rows, std::chrono::milliseconds time)
        : writer_(writer), rows_per_batch_(rows), time_per_batch_(time) {}
    // Opens the transaction a write goes into.
    void before_write() {
        if (!writer_.in_transaction()) {
            writer_.begin();
            started_ = Clock::now();
            rows_ = 0;
        }
    }
    // Counts a row written, and commits when the batch is full.
    void wrote() {
        before_write();
        ++rows_;
        if (rows_ >= rows_per_batch_ || Clock::now() - started_ >= time_per_batch_) {
            writer_.commit();
        }
    }
    void finish() { writer_.commit(); }

private:
    using Clock = std::chrono::steady_clock;
    Writer& writer_;
    int rows_per_batch_;
    std::chrono::milliseconds time_per_batch_;
    Clock::time_point started_;
    int rows_ = 0;
};

// Tells a loop when its next progress report is due: at most once per `interval`, the first
// one interval after it was made.
class ProgressPace {
public:
    explicit ProgressPace(std::chrono::milliseconds interval)
        : interval_(interval), last_(Clock::now()) {}
    // True when a report is due now; it then counts as made.
    bool due() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < interval_) return false;
        last_ = now;
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds interval_;
    Clock::time_point last_;
};

}  // namespace tembrio
