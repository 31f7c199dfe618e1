#pragma once
// Slows down password guessing without letting an outsider lock the owner
// out. Failed sign-ins are counted per (user name, address) pair, per
// address and per user name. A pair past its limit is refused for a while
// without its password being checked: that is guessing at one account from
// one place. An address past the limit is only slowed, so that failures for
// other names from a shared address (a NAT, an office) never refuse the
// owner's right password. A user name past a much higher count, from all
// addresses together, has its attempts queued one at a time, so guessing
// from many addresses goes no faster than from one. A pair that has signed
// in before skips the address's and the name's slow-downs.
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
// from all addresses together, has its sign-ins queued.
inline constexpr int name_failure_factor = 10;
// How far apart queued sign-ins for such a name go.
inline constexpr std::chrono::seconds name_attempt_spacing{1};
// A queue longer than this is a refusal (the answer must leave well within
// the request's 30 s).
inline constexpr std::chrono::seconds longest_name_queue{20};
// An address past the failure limit waits this long before each attempt,
// doubling with each further failure up to longest_address_delay.
inline constexpr std::chrono::seconds first_address_delay{1};
inline constexpr std::chrono::seconds longest_address_delay{8};
// A pair that signed in this recently skips the address's and the name's
// slow-downs.
inline constexpr std::chrono::hours known_pair_time{24 * 30};

class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Admission {
        // Refused: the time to wait before asking again.
        std::optional<std::chrono::seconds> refused;
        // Not admitted yet: the pair's allowance is held by attempts still
        // being checked; ask again in a moment.
        bool busy = false;
        // Admitted: how long to wait before checking the password.
        Clock::duration delay{};
        // Admitted: the pair signed in within known_pair_time.
        bool known = false;
    };
    enum class Outcome { right, wrong, unchecked };

    explicit SignInThrottle(ThrottleRule rule) : rule_(rule) {}

    // Asks whether a sign-in may be tried now. An admitted attempt holds a
    // place of its pair's allowance until finish().
    Admission admit(std::string_view username, std::string_view address, Clock::time_point now);

    // An admitted attempt is over. Wrong: a failure of its pair, address and
    // name. Right: the counts of its pair and its address start again from
    // nothing, and the pair is known from now on (guessing at other names
    // from that address is still held back by each pair's count).
    // Unchecked (out of time): it leaves no trace.
    void finish(std::string_view username, std::string_view address, Outcome outcome, Clock::time_point now);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last_failure;
        Clock::time_point next_queued;                 // names only: when the next queued attempt may go
        std::optional<Clock::time_point> signed_in;  // pairs only: the last right password
        int in_flight = 0;                             // pairs only: admitted attempts not finished
    };

    bool recent(const Record& record, Clock::time_point now) const;
    static bool known(const Record& pair, Clock::time_point now);
    Clock::duration address_delay(const Record& address, Clock::time_point now) const;
    std::optional<Clock::duration> refusal_left(const Record& record, Clock::time_point now) const;
    void count_failure(Record& record, Clock::time_point now) const;
    void forget_old_records(Clock::time_point now);

    ThrottleRule rule_;
    std::mutex mutex_;
    // keys "pair:" + address + "\n" + name, "addr:" + address, "name:" + name
    std::unordered_map<std::string, Record> records_;
};

}  // namespace server
