#pragma once
// What brings a web view's page back: its page process ended (a crash, the
// memory limit, the system's out-of-memory killer) -> the page that was shown
// loads again, three times a minute at most, then the user is asked; its page
// stopped answering -> the user chooses to wait or to reload; the page could
// not be reached -> the platform's own page says why and tries again, by
// itself after a growing delay (3 s, doubled each time, at most a minute), at
// once when the network comes back, when the server accepts connections
// again (probed every few seconds, nothing sent) or when the user asks. The
// same on every engine: the window host tells the events and does what it is
// asked to.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "failures.h"
#include "notice.h"
#include "platform/window.h"

namespace platform {

// What the user can answer to a notice of page recovery.
enum class RecoveryChoice { wait, reload, try_again };

// What page recovery asks of one web view.
class RecoveryView {
public:
    virtual ~RecoveryView() = default;
    // Opens `url` as a page (a top-level navigation the engine starts).
    virtual void load(const std::string& url) = 0;
    // Shows `html`, the platform's own page, in place of `url`, which failed.
    virtual void show_page(const std::string& html, const std::string& url) = 0;
    // Ends the page's process; the engine then tells process_ended().
    virtual void end_page_process() = 0;
    // Shows the notice (answered with RecoveryChoice values), in place of
    // any other of recovery's, or hides it.
    virtual void show_recovery_notice(const Notice& notice) = 0;
    virtual void hide_recovery_notice() = 0;
    // Calls PageRecovery::wake() once, after `delay`, in place of any wake
    // asked for before.
    virtual void wake_after(std::chrono::milliseconds delay) = 0;
    // Opens a connection to the server of `url`, sends nothing, and tells
    // PageRecovery::probed() whether the server accepted it.
    virtual void probe(const std::string& url) = 0;
};

class PageRecovery {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // How long the engine's word that the page does not answer must stand
    // before the user is asked, and before asking again after "Подождать".
    static constexpr std::chrono::seconds unresponsive_grace{2};
    static constexpr std::chrono::seconds wait_again{10};
    // How often the server of a page that cannot be reached is probed.
    static constexpr std::chrono::seconds probe_every{5};
    // An engine that never says a page answers again says it does not every
    // few seconds while so: a page it has been quiet about this long answers,
    // and, after "Подождать", this much sooner, before the rule asks again.
    static constexpr std::chrono::seconds answering_after{15};
    static constexpr std::chrono::seconds answering_after_wait{9};
    static_assert(answering_after_wait < wait_again);

    // `first_url` is the page the view opens first; `may_open` the view's
    // navigation test, which every page loaded again has passed.
    // `told_when_answering`: whether the engine says when a page answers
    // again, or only, again and again, that it does not.
    PageRecovery(RecoveryView& view, std::string first_url, NavigationTest may_open,
                 std::string no_connection_heading, bool told_when_answering,
                 Clock now = std::chrono::steady_clock::now);

    // A page (not the platform's own) is now on show at `url`.
    void committed(std::string_view url);
    // The top-level page at `url` could not be reached.
    void load_failed(std::string_view url, ConnectionFailure failure);
    // The page's process is gone.
    void process_ended();
    // The engine's word on whether the page's process answers.
    void responsive(bool answers);
    // The system says the network is up again.
    void network_back();
    // What a probe found: whether the server accepted the connection.
    void probed(bool answers);
    // The user pressed a notice's button.
    void chosen(RecoveryChoice choice);
    // The wake asked for through RecoveryView::wake_after has come.
    void wake();

private:
    enum class Shown { none, unresponsive, stopped };

    void load_again();
    void try_again();
    bool may_recover();
    void show(Shown notice);
    void schedule();
    void stop_probing();

    RecoveryView& view_;
    std::string shown_url_;  // the page shown, or the one that failed
    NavigationTest may_open_;
    std::string heading_;
    bool told_when_answering_;
    Clock now_;
    std::deque<TimePoint> recoveries_;  // of the last minute, oldest first
    int tries_ = 0;                     // since the page was last reached
    Shown notice_ = Shown::none;
    bool unreachable_ = false;             // the platform's page is on show for shown_url_
    bool ending_process_ = false;          // the user chose to reload a page that does not answer
    std::optional<TimePoint> ask_at_;      // when to ask about a page that does not answer
    std::optional<TimePoint> answers_at_;  // when an engine's silence means the page answers
    std::optional<TimePoint> retry_at_;    // when to try an unreachable page again
    std::optional<TimePoint> probe_at_;    // when to probe its server next
    std::optional<bool> last_probe_;       // what the last probe since the failure found
};

}  // namespace platform
