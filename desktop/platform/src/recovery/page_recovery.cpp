#include "platform/recovery/page_recovery.h"

#include <algorithm>
#include <utility>

#include "platform/recovery/no_connection_page.h"

namespace platform {
namespace {

// A page tried again must load anew: with its fragment, the engine would
// take it for a move within the page on show, the platform's own.
std::string without_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

const RecoveryNotice& unresponsive_notice() {
    static const RecoveryNotice notice{"Страница не отвечает.",
                                       {{"Подождать", RecoveryChoice::wait},
                                        {"Перезагрузить", RecoveryChoice::reload}}};
    return notice;
}

const RecoveryNotice& stopped_notice() {
    static const RecoveryNotice notice{"Страница перестала работать.", {{"Обновить", RecoveryChoice::try_again}}};
    return notice;
}

PageRecovery::PageRecovery(RecoveryView& view, std::string first_url, NavigationTest may_open,
                           std::string no_connection_heading, Clock now)
    : view_(view),
      shown_url_(std::move(first_url)),
      may_open_(std::move(may_open)),
      heading_(no_connection_heading.empty() ? std::string(default_no_connection_heading)
                                             : std::move(no_connection_heading)),
      now_(now),
      guard_(std::move(now)) {}

void PageRecovery::committed(std::string_view url) {
    if (may_open_(url)) shown_url_ = url;
    unreachable_ = false;
    retry_at_.reset();
    stop_probing();
    delays_.reset();
    show(Notice::none);
}

void PageRecovery::load_failed(std::string_view url, ConnectionFailure failure) {
    if (!may_open_(url)) return;  // not a page this view may show: the engine's concern
    shown_url_ = url;
    unreachable_ = true;
    view_.show_page(no_connection_page(heading_, failure, without_fragment(shown_url_)), shown_url_);
    retry_at_ = now_() + delays_.next();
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
    show(Notice::none);
    if (std::exchange(ending_process_, false) || guard_.may_recover()) {
        load_again();
        return;
    }
    retry_at_.reset();
    stop_probing();
    show(Notice::stopped);
}

void PageRecovery::responsive(bool answers) {
    if (answers) {
        ask_at_.reset();
        if (notice_ == Notice::unresponsive) show(Notice::none);
        return;
    }
    if (notice_ != Notice::none || ask_at_) return;
    ask_at_ = now_() + unresponsive_grace;
    schedule();
}

void PageRecovery::network_back() {
    if (!unreachable_ || notice_ == Notice::stopped) return;
    delays_.reset();
    try_again();
}

void PageRecovery::probed(bool answers) {
    if (!unreachable_ || notice_ == Notice::stopped) return;
    const bool back = answers && last_probe_ == false;
    last_probe_ = answers;
    if (back) try_again();
}

void PageRecovery::chosen(RecoveryChoice choice) {
    switch (choice) {
    case RecoveryChoice::wait:
        if (notice_ != Notice::unresponsive) return;
        show(Notice::none);
        ask_at_ = now_() + wait_again;
        schedule();
        return;
    case RecoveryChoice::reload:
        if (notice_ != Notice::unresponsive) return;
        show(Notice::none);
        ending_process_ = true;
        view_.end_page_process();
        return;
    case RecoveryChoice::try_again:
        if (notice_ != Notice::stopped) return;
        // One more try: the guard still counts the last minute's recoveries,
        // so a page that crashes at once stops again.
        show(Notice::none);
        load_again();
        return;
    }
}

void PageRecovery::wake() {
    const TimePoint now = now_();
    if (ask_at_ && *ask_at_ <= now) {
        ask_at_.reset();
        show(Notice::unresponsive);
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

void PageRecovery::stop_probing() {
    probe_at_.reset();
    last_probe_.reset();
}

void PageRecovery::show(Notice notice) {
    if (notice == notice_) return;
    notice_ = notice;
    if (notice == Notice::none) view_.hide_notice();
    else view_.show_notice(notice == Notice::unresponsive ? unresponsive_notice() : stopped_notice());
}

void PageRecovery::schedule() {
    std::optional<TimePoint> due;
    for (const auto& at : {ask_at_, retry_at_, probe_at_})
        if (at && (!due || *at < *due)) due = at;
    if (!due) return;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - now_());
    view_.wake_after(std::max(delay, std::chrono::milliseconds(0)));
}

}  // namespace platform
