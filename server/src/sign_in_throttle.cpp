#include "sign_in_throttle.h"

#include <algorithm>

namespace server {
namespace {

constexpr std::size_t kRecordsBeforeCleanup = 10000;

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
    if (!recent(record, now)) record.failures = 0;
    ++record.failures;
    record.last_failure = now;
}

void SignInThrottle::forget_old_records(Clock::time_point now) {
    if (records_.size() < kRecordsBeforeCleanup) return;
    std::erase_if(records_, [&](const auto& entry) {
        return now - entry.second.last_failure > rule_.window && now >= entry.second.next_queued;
    });
}

SignInThrottle::Admission SignInThrottle::admit(std::string_view username, std::string_view address,
                                                Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget_old_records(now);
    Record& pair = records_[pair_key(username, address)];
    Record& from = records_[address_key(address)];
    Record& name = records_[name_key(username)];
    auto wait = std::max(refusal_left(pair, now).value_or(Clock::duration::zero()),
                         refusal_left(from, now).value_or(Clock::duration::zero()));

    Admission admission;
    bool name_slowed = recent(name, now) && name.failures >= rule_.failure_limit * kNameFailureFactor;
    if (wait == Clock::duration::zero() && name_slowed) {
        if (!recent(from, now)) {
            admission.delay = kNameAttemptSpacing;
        } else {
            // An address that has failed waits its turn; a queue longer
            // than a first refusal period is a refusal.
            auto turn = std::max(now, name.next_queued);
            if (turn - now >= rule_.first_delay)
                wait = turn - now;
            else
                name.next_queued = turn + kNameAttemptSpacing;
            admission.delay = turn + kNameAttemptSpacing - now;
        }
    }
    if (wait > Clock::duration::zero()) {
        // Round up so that a client which waits as told is let in.
        return {std::chrono::ceil<std::chrono::seconds>(wait), {}};
    }
    count_failure(pair, now);
    count_failure(from, now);
    count_failure(name, now);
    return admission;
}

void SignInThrottle::succeeded(std::string_view username, std::string_view address) {
    std::lock_guard lock(mutex_);
    records_.erase(pair_key(username, address));
    records_.erase(address_key(address));
}

}  // namespace server
