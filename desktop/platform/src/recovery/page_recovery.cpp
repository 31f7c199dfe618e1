#include "recovery/page_recovery.h"

#include <algorithm>
#include <utility>

#include "recovery/no_connection_page.h"
#include "texts.h"

namespace platform {
namespace {

// A page tried again must load anew: with its fragment, the engine would
// take it for a move within the page on show, the platform's own.
std::string without_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

// A page recovered this often within a minute is not loaded again unasked.
constexpr int most_recoveries = 3;
constexpr std::chrono::minutes recovery_window{1};
// The delays between tries of an unreachable page.
constexpr std::chrono::seconds first_delay{3};
constexpr std::chrono::seconds longest_delay{60};

Notice unresponsive_notice() {
    return {Notice::Kind::warning,
            std::string(texts::page_unresponsive),
            "",
            {{std::string(texts::wait), static_cast<int>(RecoveryChoice::wait)},
             {std::string(texts::reload), static_cast<int>(RecoveryChoice::reload)}},
            false};
}

Notice stopped_notice() {
    return {Notice::Kind::warning,
            std::string(texts::page_stopped),
            "",
            {{std::string(texts::refresh), static_cast<int>(RecoveryChoice::try_again)}},
            false};
}

}  // namespace

PageRecovery::PageRecovery(RecoveryView& view, std::string first_url, NavigationTest may_open,
                           std::string no_connection_heading, bool told_when_answering, Clock now)
    : view_(view),
      shown_url_(std::move(first_url)),
      may_open_(std::move(may_open)),
      heading_(no_connection_heading.empty() ? std::string(texts::no_connection_heading)
                                             : std::move(no_connection_heading)),
      told_when_answering_(told_when_answering),
      now_(std::move(now)) {}

void PageRecovery::committed(std::string_view url) {
    if (may_open_(url)) shown_url_ = url;
    unreachable_ = false;
    retry_at_.reset();
    stop_probing();
    tries_ = 0;
    show(Shown::none);
}

void PageRecovery::load_failed(std::string_view url, ConnectionFailure failure) {
    if (!may_open_(url)) return;  // not a page this view may show: the engine's concern
    shown_url_ = url;
    unreachable_ = true;
    view_.show_page(no_connection_page(heading_, failure, without_fragment(shown_url_)), shown_url_);
    std::chrono::seconds delay = first_delay;
    for (int i = 0; i < tries_ && delay < longest_delay; ++i) delay *= 2;
    ++tries_;
    retry_at_ = now_() + std::min(delay, longest_delay);
    // Where no connection could be made, probes tell when one can: a first
    // at once, then every few seconds; only a change from refused to
    // accepted is news worth a load. A server that took the connection has
    // nothing a probe could tell.
    stop_probing();
    if (failure == ConnectionFailure::no_connection || failure == ConnectionFailure::unknown_name) {
        probe_at_ = now_() + probe_every;
        view_.probe(shown_url_);
    }
    schedule();
}

void PageRecovery::process_ended() {
    // Whatever was asked about the old process is moot.
    ask_at_.reset();
    show(Shown::none);
    if (std::exchange(ending_process_, false) || may_recover()) {
        load_again();
        return;
    }
    retry_at_.reset();
    stop_probing();
    show(Shown::stopped);
}

void PageRecovery::responsive(bool answers) {
    if (answers) {
        ask_at_.reset();
        answers_at_.reset();
        if (notice_ == Shown::unresponsive) show(Shown::none);
        return;
    }
    if (!told_when_answering_) answers_at_ = now_() + answering_after;
    if (notice_ == Shown::none && !ask_at_) ask_at_ = now_() + unresponsive_grace;
    schedule();
}

void PageRecovery::network_back() {
    if (!unreachable_ || notice_ == Shown::stopped) return;
    tries_ = 0;
    try_again();
}

void PageRecovery::probed(bool answers) {
    if (!unreachable_ || notice_ == Shown::stopped) return;
    const bool back = answers && last_probe_ == false;
    last_probe_ = answers;
    if (back) try_again();
}

void PageRecovery::chosen(RecoveryChoice choice) {
    switch (choice) {
    case RecoveryChoice::wait:
        if (notice_ != Shown::unresponsive) return;
        show(Shown::none);
        ask_at_ = now_() + wait_again;
        if (!told_when_answering_) answers_at_ = now_() + answering_after_wait;
        schedule();
        return;
    case RecoveryChoice::reload:
        if (notice_ != Shown::unresponsive) return;
        show(Shown::none);
        ending_process_ = true;
        view_.end_page_process();
        return;
    case RecoveryChoice::try_again:
        if (notice_ != Shown::stopped) return;
        // One more try: the guard still counts the last minute's recoveries,
        // so a page that crashes at once stops again.
        show(Shown::none);
        load_again();
        return;
    }
}

void PageRecovery::wake() {
    const TimePoint now = now_();
    if (answers_at_ && *answers_at_ <= now) responsive(true);
    if (ask_at_ && *ask_at_ <= now) {
        ask_at_.reset();
        show(Shown::unresponsive);
    }
    if (retry_at_ && *retry_at_ <= now) try_again();
    if (probe_at_ && *probe_at_ <= now) {
        probe_at_ = now + probe_every;
        view_.probe(shown_url_);
    }
    schedule();
}

void PageRecovery::load_again() {
    if (unreachable_) {
        try_again();
        return;
    }
    view_.load(shown_url_);
}

void PageRecovery::try_again() {
    retry_at_.reset();
    view_.load(without_fragment(shown_url_));
}

bool PageRecovery::may_recover() {
    const TimePoint now = now_();
    while (!recoveries_.empty() && now - recoveries_.front() >= recovery_window) recoveries_.pop_front();
    if (recoveries_.size() >= most_recoveries) return false;
    recoveries_.push_back(now);
    return true;
}

void PageRecovery::stop_probing() {
    probe_at_.reset();
    last_probe_.reset();
}

void PageRecovery::show(Shown notice) {
    if (notice == notice_) return;
    notice_ = notice;
    if (notice == Shown::none) view_.hide_recovery_notice();
    else view_.show_recovery_notice(notice == Shown::unresponsive ? unresponsive_notice() : stopped_notice());
}

void PageRecovery::schedule() {
    std::optional<TimePoint> due;
    for (const auto& at : {ask_at_, answers_at_, retry_at_, probe_at_})
        if (at && (!due || *at < *due)) due = at;
    if (!due) return;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - now_());
    view_.wake_after(std::max(delay, std::chrono::milliseconds(0)));
}

}  // namespace platform
