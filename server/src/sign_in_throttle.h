#pragma once
// Slows down password guessing without letting an outsider lock the owner
// out. Failed sign-ins are counted per (user name, address) pair and per
// address; a pair or an address with too many recent failures is refused for
// a while without its password being checked. A user name alone, however
// many addresses guess at it, is only ever slowed: past a much higher count
// its attempts wait before they are checked, and never is the right password
// from an address that has not failed refused.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

struct ThrottleRule {
    // Failures of one pair or one address that are tolerated before refusals start.
    int failure_limit = 5;
    // The first refusal period; every further failure doubles it.
    std::chrono::seconds first_delay{30};
    // Failures further apart than this start a new count; also the longest
    // refusal period.
    std::chrono::seconds window{900};
};

// A user name with this many times the failure limit of recent failures,
// from all addresses together, has its sign-ins slowed.
inline constexpr int kNameFailureFactor = 10;
// How long each sign-in for such a name waits. Those from addresses that
// have failed before also queue one behind the other, so that guessing in
// parallel does not go faster.
inline constexpr std::chrono::seconds kNameAttemptSpacing{1};

class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Admission {
        // Refused: the time to wait before asking again.
        std::optional<std::chrono::seconds> refused;
        // Admitted: how long to wait before checking the password.
        Clock::duration delay{};
    };

    explicit SignInThrottle(ThrottleRule rule) : rule_(rule) {}

    // Asks whether a sign-in may be tried now. When it may, the attempt is
    // counted as a failure at once (so parallel guesses cannot slip past the
    // limit).
    Admission admit(std::string_view username, std::string_view address, Clock::time_point now);

    // The admitted attempt was right: the counts of its pair and its address
    // start again from nothing. Guessing at other names from that address is
    // still held back by each pair's count.
    void succeeded(std::string_view username, std::string_view address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last_failure;
        Clock::time_point next_queued;  // names only: when the next queued attempt may go
    };

    bool recent(const Record& record, Clock::time_point now) const;
    std::optional<Clock::duration> refusal_left(const Record& record, Clock::time_point now) const;
    void count_failure(Record& record, Clock::time_point now) const;
    void forget_old_records(Clock::time_point now);

    ThrottleRule rule_;
    std::mutex mutex_;
    // keys "pair:" + address + "\n" + name, "addr:" + address, "name:" + name
    std::unordered_map<std::string, Record> records_;
};

}  // namespace server
