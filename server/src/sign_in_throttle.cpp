/*
 * Keeps one map of failure records, guarded by a mutex and keyed by pair, address and name, and
 * decides from them whether a sign-in may go ahead. admit() refuses, reports busy, or admits with
 * a delay and takes a place of the pair's allowance; finish() must follow every admitted attempt
 * to give that place back and count its outcome. Records are pruned only once the map has grown
 * large.
 */
#include "sign_in_throttle.h"

#include <algorithm>

namespace server {
namespace {

constexpr std::size_t records_before_cleanup = 10000;

// Addresses never hold a line feed, so no two pairs share a key.
std::string pair_key(std::string_view username, std::string_view address) {
    return "pair:" + std::string(address) + "\n" + std::string(username);
}
std::string address_key(std::string_view address) { return "addr:" + std::string(address); }
std::string name_key(std::string_view username) { return "name:" + std::string(username); }

}  // namespace

bool SignInThrottle::recent(const Record& record, Clock::time_point now) const {
    return record.failures > 0 && now - record.last_failure <= rule_.window;
}

bool SignInThrottle::known(const Record& pair, Clock::time_point now) {
    return pair.signed_in && now - *pair.signed_in <= known_pair_time;
}

// With the default limit of 5: 5 failures wait 1 s, 6 wait 2 s, 7 wait 4 s, and 8 or more wait 8
// s.
SignInThrottle::Clock::duration SignInThrottle::address_delay(const Record& address, Clock::time_point now) const {
    if (address.failures < rule_.failure_limit || !recent(address, now)) return Clock::duration::zero();
    Clock::duration delay = first_address_delay;
    for (int i = rule_.failure_limit; i < address.failures && delay < longest_address_delay; ++i) delay *= 2;
    return std::min<Clock::duration>(delay, longest_address_delay);
}

// With the defaults: 5 failures refuse for 30 s after the last one, 6 for 60 s, 9 for 480 s, and
// from 10 on the 900 s window caps it.
std::optional<SignInThrottle::Clock::duration> SignInThrottle::refusal_left(const Record& record,
                                                                             Clock::time_point now) const {
    if (record.failures < rule_.failure_limit || !recent(record, now)) return std::nullopt;
    // first_delay * 2^(failures - limit), never longer than the window
    Clock::duration period = rule_.first_delay;
    for (int i = rule_.failure_limit; i < record.failures && period < rule_.window; ++i) period *= 2;
    period = std::min<Clock::duration>(period, rule_.window);
    auto until = record.last_failure + period;
    if (now >= until) return std::nullopt;
    return until - now;
}

void SignInThrottle::count_failure(Record& record, Clock::time_point now) const {
    // A failure after the window has passed starts a new count at 1.
    if (!recent(record, now)) record.failures = 0;
    ++record.failures;
    record.last_failure = now;
}

// Runs only once the map holds 10000 records, and keeps every record still in use (recent
// failures, a queued turn ahead, a known pair, an attempt in flight), so a pair with an admitted
// attempt is never erased before its finish().
void SignInThrottle::forget_old_records(Clock::time_point now) {
    if (records_.size() < records_before_cleanup) return;
    std::erase_if(records_, [&](const auto& entry) {
        return now - entry.second.last_failure > rule_.window && now >= entry.second.next_queued &&
               !known(entry.second, now) && entry.second.in_flight == 0;
    });
}

SignInThrottle::Admission SignInThrottle::admit(std::string_view username, std::string_view address,
                                                Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget_old_records(now);
    // operator[] creates empty records, so each call can add up to three keys to the map.
    Record& pair = records_[pair_key(username, address)];
    Record& from = records_[address_key(address)];
    Record& name = records_[name_key(username)];
    if (auto left = refusal_left(pair, now)) return {std::chrono::ceil<std::chrono::seconds>(*left)};
    // Up to the limit, as many at once as failures are left; past it (its
    // refusal over), one at a time.
    int allowance = std::max(rule_.failure_limit - (recent(pair, now) ? pair.failures : 0), 1);
    if (pair.in_flight >= allowance) return {.refused = std::nullopt, .busy = true};

    Admission admission;
    admission.known = known(pair, now);
    if (!admission.known) {
        admission.delay = address_delay(from, now);
        if (recent(name, now) && name.failures >= rule_.failure_limit * name_failure_factor) {
            // E.g. with the next turn 3 s ahead, this attempt takes that turn, the next turn moves
            // to 4 s ahead, and the delay becomes 4 s unless the address's delay is longer.
            auto turn = std::max(now, name.next_queued);
            // Round up so that a client which waits as told finds room.
            if (turn - now >= longest_name_queue) return {std::chrono::ceil<std::chrono::seconds>(turn - now)};
            name.next_queued = turn + name_attempt_spacing;
            admission.delay = std::max(admission.delay, name.next_queued - now);
        }
    }
    ++pair.in_flight;
    return admission;
}

void SignInThrottle::finish(std::string_view username, std::string_view address, Outcome outcome,
                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Record& pair = records_[pair_key(username, address)];
    // Each finish must match one admitted attempt; without it the pair's allowance stays held.
    --pair.in_flight;
    switch (outcome) {
    case Outcome::wrong:
        count_failure(pair, now);
        count_failure(records_[address_key(address)], now);
        count_failure(records_[name_key(username)], now);
        break;
    case Outcome::right:
        pair.failures = 0;
        pair.signed_in = now;
        // The name's record is left as it was, so failures from other addresses still count
        // towards its queue.
        records_.erase(address_key(address));
        break;
    case Outcome::unchecked: break;
    }
}

}  // namespace server
