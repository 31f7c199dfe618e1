#include "sign_in_throttle.h"

#include <algorithm>

namespace server {
namespace {

constexpr std::size_t kRecordsBeforeCleanup = 10000;

std::string user_key(std::string_view username) { return "user:" + std::string(username); }
std::string address_key(std::string_view address) { return "addr:" + std::string(address); }

}  // namespace

std::optional<SignInThrottle::Clock::duration> SignInThrottle::refusal_left(const Record& record,
                                                                             Clock::time_point now) const {
    if (record.failures < rule_.failure_limit) return std::nullopt;
    if (now - record.last_failure > rule_.window) return std::nullopt;
    // first_delay * 2^(failures - limit), never longer than the window
    Clock::duration period = rule_.first_delay;
    for (int i = rule_.failure_limit; i < record.failures && period < rule_.window; ++i) period *= 2;
    period = std::min<Clock::duration>(period, rule_.window);
    auto until = record.last_failure + period;
    if (now >= until) return std::nullopt;
    return until - now;
}

void SignInThrottle::count_failure(Record& record, Clock::time_point now) const {
    if (record.failures > 0 && now - record.last_failure > rule_.window) record.failures = 0;
    ++record.failures;
    record.last_failure = now;
}

void SignInThrottle::forget_old_records(Clock::time_point now) {
    if (records_.size() < kRecordsBeforeCleanup) return;
    std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last_failure > rule_.window; });
}

std::optional<std::chrono::seconds> SignInThrottle::admit(std::string_view username, std::string_view address,
                                                          Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget_old_records(now);
    Record& user = records_[user_key(username)];
    Record& from = records_[address_key(address)];
    auto wait = std::max(refusal_left(user, now).value_or(Clock::duration::zero()),
                         refusal_left(from, now).value_or(Clock::duration::zero()));
    if (wait > Clock::duration::zero()) {
        // Round up so that a client which waits as told is let in.
        return std::chrono::ceil<std::chrono::seconds>(wait);
    }
    count_failure(user, now);
    count_failure(from, now);
    return std::nullopt;
}

void SignInThrottle::succeeded(std::string_view username, std::string_view address) {
    std::lock_guard lock(mutex_);
    records_.erase(user_key(username));
    records_.erase(address_key(address));
}

}  // namespace server
