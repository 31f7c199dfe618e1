#pragma once
// One window's rules, the same on every backend: the navigation test's
// verdicts and the links that leave for the user's browser, the bridge's
// messages, page recovery, downloads, the one notice
// above the page that recovery and downloads share (recovery's first: a page
// in trouble matters more than a file), and the window's place, kept in the
// profile from one start to the next. The backend tells the engine's
// events to the host and does what the host asks of its window.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend.h"
#include "downloads/page_downloads.h"
#include "bridge/dropped_calls.h"
#include "platform/bridge/runtime.h"
#include "platform/window.h"
#include "recovery/page_recovery.h"

namespace platform {

struct WindowRules {
    std::string label;  // the window's, and its web view's
    std::string first_url;
    NavigationTest navigation_test;  // empty: every navigation goes ahead
    std::string no_connection_heading;
    std::string asset_base;  // the asset origin's application base URL
};

class WindowHost final : public WebViewClient, private RecoveryView, private DownloadView {
public:
    // `closed` is called once the window is gone. Until attach(), nothing
    // is asked of a window.
    WindowHost(Backend& backend, BridgeRuntime& bridge, WindowRules rules, std::function<void()> closed);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // The place the window had last time, if it is known and sane.
    std::optional<WindowPlace> saved_place() const;
    void attach(NativeWindow* window) { window_ = window; }

    // Brings the window to the front, once it is there.
    void come_forward();

    bool allow_navigation(const PageRequest& request) override;
    void new_window_requested(const PageRequest& request) override;
    std::optional<BridgeReply> page_message(std::string_view document_url, std::string_view message) override;
    void committed(std::string_view url) override;
    void own_page_committed() override;
    void load_failed(std::string_view url, ConnectionFailure failure) override;
    void process_ended() override;
    void responsive(bool answers) override;
    void network_back() override;
    void download_started(DownloadId id, std::string_view suggested_name) override;
    void download_finished(DownloadId id, std::uint64_t received, std::optional<std::uint64_t> announced) override;
    void download_failed(DownloadId id, std::optional<SaveFailure> why) override;
    void notice_answered(int answer) override;
    void placed(const WindowPlace& place) override;
    void closed() override;

private:
    enum class Owner { none, recovery, downloads };

    // `profile` is the backend's profile folder, asked once.
    WindowHost(Backend& backend, BridgeRuntime& bridge, WindowRules rules, std::function<void()> closed,
               const std::string& profile);

    // RecoveryView
    void load(const std::string& url) override;
    void show_page(const std::string& html, const std::string& url) override;
    void end_page_process() override;
    void show_recovery_notice(const Notice& notice) override;
    void hide_recovery_notice() override;
    void wake_after(std::chrono::milliseconds delay) override;
    void probe(const std::string& url) override;
    // DownloadView
    DownloadFolder download_folder() override;
    void save(DownloadId id, const std::string& path) override;
    void cancel(DownloadId id) override;
    void open_folder(const std::string& folder) override;
    void show_notice(const Notice& notice) override;
    void hide_notice() override;

    bool admitted(std::string_view target) const;
    void consider_link_out(const PageRequest& request);
    void set_notice(Owner owner, std::optional<Notice> notice);
    void save_place();
    void count_dropped(const Dropped& call);
    void tell_overdue();

    Backend& backend_;
    BridgeRuntime& bridge_;
    WindowRules rules_;
    std::function<void()> on_closed_;
    NativeWindow* window_ = nullptr;  // null before attach() and once closed
    PageRecovery recovery_;
    std::unique_ptr<DownloadFiles> files_;
    PageDownloads downloads_;
    std::optional<Notice> recovery_notice_;
    std::optional<Notice> download_notice_;
    Owner shown_ = Owner::none;
    std::shared_ptr<int> wake_;  // the latest wake asked for; an older one finds it replaced
    std::string place_file_;     // empty: the place is not kept
    std::optional<WindowPlace> place_;  // told and not yet saved
    bool saving_ = false;               // a timer will save it
    bool probing_ = false;              // a probe has not answered yet
    bool gesture_spent_ = false;        // a link went out for the latest gesture
    DroppedCalls dropped_;
    bool telling_ = false;  // a timer will tell the tail of a burst
};

}  // namespace platform
