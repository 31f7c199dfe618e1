#pragma once
// Page recovery on WebView2: the runtime's events (a process failed, a
// top-level navigation ended) and the system's word that an address came up
// go to the platform's PageRecovery; what it asks for is done here or by the
// web view, and its notices are drawn in a bar along the top of the window.
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "com.h"
#include "platform/recovery/page_recovery.h"

namespace platform::win32 {

// What recovery asks of the web view it looks after.
class RecoveredWebView {
public:
    virtual ~RecoveredWebView() = default;
    // Opens `url`; a web view that was closed is made again first, in the
    // same window.
    virtual void open_page(const std::string& url) = 0;
    // Shows the shell's own page (NavigateToString).
    virtual void open_own_page(const std::string& html) = 0;
    // Closes the web view: its page's process ends with it.
    virtual void close_web_view() = 0;
    // The bar showed or hid: the web view takes the rest of the client area.
    virtual void bar_changed() = 0;
};

class Recovery final : private RecoveryView {
public:
    // Makes the bar, hidden, as a child of `window`, and listens for
    // addresses coming up.
    static Result<std::unique_ptr<Recovery>> attach(HWND window, RecoveredWebView& web_view,
                                                    const NativeWindowRequest& request, WebViewClient& client);
    ~Recovery() override;
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // Places the bar along the top of `client`; its height, 0 while hidden.
    int place_bar(const RECT& client);

    // A top-level navigation starts (again, when redirected): whether it may.
    // The shell's own page may, unjudged; any other the navigation test judges.
    bool admit(UINT64 navigation, const std::string& uri);
    // A top-level navigation ended.
    void completed(UINT64 navigation, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The web view could not be made again: counted as a page that ended.
    void web_view_lost();

private:
    struct Navigation {
        std::string uri;
        bool own_page;
    };

    Recovery(RecoveredWebView& web_view, const NativeWindowRequest& request, WebViewClient& client);
    static LRESULT CALLBACK bar_procedure(HWND bar, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    void load(const std::string& url) override;
    void show_page(const std::string& html, const std::string& url) override;
    void end_page_process() override;
    void show_notice(const RecoveryNotice& notice) override;
    void hide_notice() override;
    void wake_after(std::chrono::milliseconds delay) override;
    void probe(const std::string& url) override;

    RecoveredWebView& web_view_;
    NavigationTest may_open_;
    PageRecovery rules_;
    HWND bar_ = nullptr;
    HWND text_ = nullptr;
    HWND buttons_[3] = {};  // one per RecoveryChoice, made when first shown
    HFONT font_ = nullptr;
    HANDLE address_changes_ = nullptr;
    std::map<UINT64, Navigation> navigations_;  // started and not yet ended
    bool own_page_pending_ = false;             // NavigateToString was called, its navigation not yet seen
    bool probing_ = false;                      // a probe's thread has not answered yet
};

}  // namespace platform::win32
