#pragma once
// What WebView2 tells of a web view's page, told to the platform: the
// runtime's navigations (started, ended, with their error status), its
// processes failing, and the system's word that an address came up.
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "main_thread.h"
#include "com.h"

namespace platform::win32 {

class PageEvents {
public:
    // Listens for addresses coming up until it goes.
    PageEvents(WebViewClient& client, MainThread& main_thread);
    ~PageEvents();
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    // The platform's own page (NavigateToString) is on its way, or a page
    // of the engine's.
    void own_page_coming() { own_page_pending_ = true; }
    void page_coming() { own_page_pending_ = false; }

    // A top-level navigation starts (again, when redirected): whether it may.
    // The platform's own page may, unjudged; any other the navigation test
    // judges.
    bool admit(UINT64 navigation, const std::string& uri, bool by_user);
    // A top-level navigation ended.
    void completed(UINT64 navigation, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The page's process ended with its web view (closed, or not made
    // again): told from the loop.
    void process_ended();
    // From any thread: the system says an address came up.
    void address_added();

private:
    struct Navigation {
        std::string uri;
        bool own_page;
    };

    WebViewClient& client_;
    MainThread& main_thread_;
    HANDLE address_changes_ = nullptr;
    std::map<UINT64, Navigation> navigations_;  // started and not yet ended
    bool own_page_pending_ = false;             // NavigateToString was called, its navigation not yet seen
    // Posted tasks hold it weakly: gone, this object is too.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform::win32
