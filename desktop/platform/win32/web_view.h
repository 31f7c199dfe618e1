#pragma once
// One WebView2 web view filling a window's client area under the notice bar:
// its settings, the navigation test, the asset origin, the bridge, and what
// the platform's rules ask of the window.
#include <functional>
#include <memory>
#include <string>

#include "backend.h"
#include "com.h"
#include "completion.h"
#include "main_thread.h"
#include "notice_bar.h"
#include "page_events.h"

namespace platform::win32 {

// What every web view of the application shares; it outlives them.
struct WebViewShared {
    // The environment web views are made in now: another one once its
    // browser process has exited and a web view asked for a new one.
    ICoreWebView2Environment* environment;
    MainThread& main_thread;
    const AssetOrigin& asset_origin;
    const AssetHandler& assets;
    // Creates the environment again, in place of `environment`.
    std::function<Status()> restart_environment;
};

class WebView final : public NativeWindow {
public:
    // Creates the web view in `window` and starts loading the request's URL.
    // Runs the loop while the runtime creates it; fails if the user closes
    // the window meanwhile.
    static Result<std::unique_ptr<WebView>> open(const WebViewShared& shared, HWND window,
                                                 const NativeWindowRequest& request, WebViewClient& client);
    // Closes the web view while its window is still there.
    ~WebView() override;

    // The window's client area changed size or the window moved.
    void fit(HWND window);
    void moved();
    // The window got the keyboard focus: the page gets it.
    void focus();

    // What the platform's rules ask. A closed web view is made again, in
    // the same window, to load a page.
    void load(const std::string& url) override;
    void show_own_page(const std::string& html, const std::string& url) override;
    void end_page_process() override;
    // The runtime saves its downloads itself and tells none: nothing to do.
    void save_download(DownloadId, const std::string&) override {}
    void cancel_download(DownloadId) override {}
    void show_notice(const Notice& notice) override { bar_->show(notice); }
    void hide_notice() override { bar_->hide(); }
    void open_folder(const std::string& folder) override;
    void come_forward() override;

private:
    WebView(const WebViewShared& shared, HWND window, const NativeWindowRequest& request, WebViewClient& client);

    // Creates the controller in the window and gives its web view everything
    // it holds: settings, handlers, the asset origin's filter, the bridge.
    Status make(const Wait& wait);
    // From the loop: the web view made again, then the page opened.
    void remake();
    void navigate(const std::string& url);
    // Closes the web view: its page's process ends with it.
    void close_web_view();

    const WebViewShared& shared_;
    HWND window_;
    WebViewClient& client_;
    std::string webview_origin_;
    std::string bridge_script_;  // the same text, and key, in every web view made here
    std::unique_ptr<NoticeBar> bar_;
    PageEvents events_;
    ComPtr<ICoreWebView2Environment> environment_;  // the one the web view was made in
    ComPtr<ICoreWebView2Controller> controller_;    // null while the web view is closed
    ComPtr<ICoreWebView2> web_view_;
    bool browser_exited_ = false;  // environment_ is of no use any more
    bool remaking_ = false;
    std::string page_to_open_;  // once the web view is made again
    // Handlers and posted tasks hold it weakly: gone, this object is too.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace platform::win32
