/*
 * Counts dropped calls and keeps only the latest diagnostic; drop and overdue each give out a line
 * at most once per interval, and take_line resets the count and stamps the time.
 */
#include "bridge/dropped_calls.h"

namespace platform {

DroppedCalls::DroppedCalls(Clock now) : now_(std::move(now)) {}

std::optional<std::string> DroppedCalls::drop(std::string_view diagnostic) {
    ++untold_;
    latest_.assign(diagnostic);  // bounded: the diagnostic shortens what it shows
    return overdue();
}

std::optional<std::string> DroppedCalls::overdue() {
    if (untold_ == 0) return std::nullopt;
    const TimePoint now = now_();
    // Before any line has gone out, the first drop is told at once.
    if (last_line_ && now - *last_line_ < interval) return std::nullopt;
    return take_line(now);
}

std::string DroppedCalls::take_line(TimePoint now) {
    std::string line = latest_;
    if (untold_ > 1) line += " (" + std::to_string(untold_) + " such calls since the last line)";
    untold_ = 0;
    last_line_ = now;
    return line;
}

}  // namespace platform
