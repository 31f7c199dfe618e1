#pragma once
// Slows down password guessing: failed sign-ins are counted per user name and
// per client address, and a name or address with too many recent failures is
// refused for a while without its password being checked.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

struct ThrottleRule {
    // Failures that are tolerated before refusals start.
    int failure_limit = 5;
    // The first refusal period; every further failure doubles it.
    std::chrono::seconds first_delay{30};
    // Failures further apart than this start a new count; also the longest
    // refusal period.
    std::chrono::seconds window{900};
};

class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit SignInThrottle(ThrottleRule rule) : rule_(rule) {}

    // Asks whether a sign-in may be tried now. When it may, the attempt is
    // counted as a failure at once (so parallel guesses cannot slip past the
    // limit) and nullopt is returned; otherwise the time to wait.
    std::optional<std::chrono::seconds> admit(std::string_view username, std::string_view address,
                                              Clock::time_point now);

    // The admitted attempt was right: the counts of its user name and its
    // address start again from nothing. Guessing at other names from that
    // address is still held back by each name's own count.
    void succeeded(std::string_view username, std::string_view address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last_failure;
    };

    std::optional<Clock::duration> refusal_left(const Record& record, Clock::time_point now) const;
    void count_failure(Record& record, Clock::time_point now) const;
    void forget_old_records(Clock::time_point now);

    ThrottleRule rule_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;  // keys "user:" + name, "addr:" + address
};

}  // namespace server
