#pragma once
// Calls dropped for a wrong invoke key, told on standard error at most once a
// second with the count since the last line: a page that forges calls without
// end costs a counter, never a line or a held reply per call.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DroppedCalls {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    static constexpr std::chrono::seconds interval{1};

    explicit DroppedCalls(Clock now = std::chrono::steady_clock::now);

    // Counts one dropped call, described by `diagnostic`. Returns the line to
    // write now, or nothing when the last line went out less than a second ago.
    std::optional<std::string> drop(std::string_view diagnostic);
    // The line for the calls counted and not yet told, once a second has
    // passed since the last line. Asked from a timer, so the tail of a burst
    // is told too.
    std::optional<std::string> overdue();
    bool waiting() const { return untold_ > 0; }

private:
    std::string take_line(TimePoint now);

    Clock now_;
    std::optional<TimePoint> last_line_;
    std::uint64_t untold_ = 0;
    std::string latest_;  // the diagnostic of the latest untold call
};

}  // namespace platform
