#pragma once
// Keeps a page that keeps crashing from being loaded again without end: a web
// view recovers its page at most three times within a minute.
#include <chrono>
#include <deque>
#include <functional>

namespace platform {

class CrashLoopGuard {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    static constexpr int most_recoveries = 3;
    static constexpr std::chrono::minutes window{1};

    explicit CrashLoopGuard(Clock now = std::chrono::steady_clock::now);

    // True, and the recovery counted, when fewer than three recoveries were
    // made within the last minute; false when this would be a fourth.
    bool may_recover();

private:
    Clock now_;
    std::deque<TimePoint> recoveries_;  // within the last minute, oldest first
};

}  // namespace platform
