#pragma once
// What brings a web view's page back: its page process ended (a crash, the
// memory limit, the system's out-of-memory killer) -> the page that was shown
// loads again, three times a minute at most, then the user is asked; its page
// stopped answering -> the user chooses to wait or to reload; the page could
// not be reached -> the platform's own page says why and tries again, by
// itself after a growing delay, at once when the network comes back, when
// the server accepts connections again (probed every few seconds, nothing
// sent) or when the user asks. The same on every engine: the backend tells the events and
// draws what it is asked to.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recovery/connection_failure.h"
#include "platform/recovery/crash_loop_guard.h"
#include "platform/recovery/retry_delays.h"
#include "platform/window.h"

namespace platform {

// What the user can answer to a notice.
enum class RecoveryChoice { wait, reload, try_again };

// A bar in the window above the page: a text and its buttons.
struct RecoveryNotice {
    struct Button {
        std::string_view label;
        RecoveryChoice choice;
    };
    std::string_view text;
    std::vector<Button> buttons;
};

// "Страница не отвечает." with "Подождать" and "Перезагрузить".
const RecoveryNotice& unresponsive_notice();
// "Страница перестала работать." with "Обновить".
const RecoveryNotice& stopped_notice();

// What page recovery asks of one web view; the backend implements it.
class RecoveryView {
public:
    virtual ~RecoveryView() = default;
    // Opens `url` as a page (a top-level navigation the engine starts).
    virtual void load(const std::string& url) = 0;
    // Shows `html`, the platform's own page, in place of `url`, which failed.
    virtual void show_page(const std::string& html, const std::string& url) = 0;
    // Ends the page's process; the engine then tells process_ended().
    virtual void end_page_process() = 0;
    // Shows the notice in the window's bar, in place of any other.
    virtual void show_notice(const RecoveryNotice& notice) = 0;
    virtual void hide_notice() = 0;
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

    // `first_url` is the page the view opens first; `may_open` the view's
    // navigation test, which every page loaded again has passed.
    PageRecovery(RecoveryView& view, std::string first_url, NavigationTest may_open,
                 std::string no_connection_heading, Clock now = std::chrono::steady_clock::now);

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
    enum class Notice { none, unresponsive, stopped };

    void load_again();
    void try_again();
    void show(Notice notice);
    void schedule();
    void stop_probing();

    RecoveryView& view_;
    std::string shown_url_;  // the page shown, or the one that failed
    NavigationTest may_open_;
    std::string heading_;
    Clock now_;
    CrashLoopGuard guard_;
    RetryDelays delays_;
    Notice notice_ = Notice::none;
    bool unreachable_ = false;            // the platform's page is on show for shown_url_
    bool ending_process_ = false;         // the user chose to reload a page that does not answer
    std::optional<TimePoint> ask_at_;     // when to ask about a page that does not answer
    std::optional<TimePoint> retry_at_;   // when to try an unreachable page again
    std::optional<TimePoint> probe_at_;   // when to probe its server next
    std::optional<bool> last_probe_;      // what the last probe since the failure found
};

}  // namespace platform
