/*
 * Allows a recovery only while fewer than most_recoveries were allowed within the last window. It
 * records the time of each one allowed and forgets the older ones.
 */
#include "platform/recovery/crash_loop_guard.h"

namespace platform {

CrashLoopGuard::CrashLoopGuard(Clock now) : now_(std::move(now)) {}

bool CrashLoopGuard::may_recover() {
    const TimePoint now = now_();
    while (!recoveries_.empty() && now - recoveries_.front() >= window) recoveries_.pop_front();
    if (recoveries_.size() >= most_recoveries) return false;
    recoveries_.push_back(now);
    return true;
}

}  // namespace platform
