#include "web_view.h"

#include <shellapi.h>

#include <algorithm>

#include "asset_requests.h"
#include "bridge.h"
#include "completion.h"
#include "system/windows_text.h"

namespace platform::win32 {
namespace {

// The settings of every web view. They hold its safety (no developer tools,
// no zoom), so one that cannot be read or written fails the web view. A
// runtime older than a settings interface does not offer it, and what it
// would set is skipped.
Status apply_settings(ICoreWebView2* web_view) {
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT got = web_view->get_Settings(&settings); FAILED(got) || !settings)
        return fail("cannot read the web view's settings: " + system::code_text(FAILED(got) ? got : E_POINTER));
    const auto set = [](HRESULT written, const char* what) -> Status {
        if (FAILED(written)) return fail(std::string("cannot set ") + what + ": " + system::code_text(written));
        return Done{};
    };
    for (Status written : {set(settings->put_IsScriptEnabled(TRUE), "scripts"),
                           set(settings->put_IsStatusBarEnabled(FALSE), "the status bar"),
                           set(settings->put_AreDefaultContextMenusEnabled(TRUE), "the context menu"),
                           set(settings->put_AreDevToolsEnabled(FALSE), "the developer tools"),
                           set(settings->put_IsZoomControlEnabled(FALSE), "the zoom control")})
        if (!written) return written;
    // The user agent (2) and the browser's accelerator keys (3) stay as the
    // runtime has them.
    if (ComPtr<ICoreWebView2Settings4> settings4; SUCCEEDED(settings.As(&settings4)))
        if (auto written = set(settings4->put_IsGeneralAutofillEnabled(TRUE), "autofill"); !written) return written;
    if (ComPtr<ICoreWebView2Settings5> settings5; SUCCEEDED(settings.As(&settings5)))
        if (auto written = set(settings5->put_IsPinchZoomEnabled(FALSE), "pinch zoom"); !written) return written;
    if (ComPtr<ICoreWebView2Settings6> settings6; SUCCEEDED(settings.As(&settings6)))
        if (auto written = set(settings6->put_IsSwipeNavigationEnabled(FALSE), "swipe navigation"); !written)
            return written;
    if (ComPtr<ICoreWebView2Settings9> settings9; SUCCEEDED(settings.As(&settings9)))
        if (auto written = set(settings9->put_IsNonClientRegionSupportEnabled(TRUE), "non-client regions");
            !written)
            return written;
    return Done{};
}

// Every navigation of the top-level document goes through the window's
// navigation test, but the shell's own page; a refused one is cancelled and
// the page stays. A redirect is the server's doing, whoever started the
// navigation. (Frames navigate under the engine's own rules: they raise
// other events.)
Status guard_navigation(ICoreWebView2* web_view, PageEvents& events, std::weak_ptr<int> alive) {
    EventRegistrationToken token;
    auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        [&events, alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            UINT64 navigation = 0;
            const HRESULT got = args->get_Uri(&uri);
            const std::string target = SUCCEEDED(got) ? take_text(uri) : std::string();
            if (FAILED(got) || FAILED(args->get_NavigationId(&navigation)) || alive.expired())
                return args->put_Cancel(TRUE);
            BOOL user = FALSE, redirected = TRUE;
            const bool by_user = SUCCEEDED(args->get_IsUserInitiated(&user)) &&
                                 SUCCEEDED(args->get_IsRedirected(&redirected)) && user && !redirected;
            if (!events.admit(navigation, target, by_user)) args->put_Cancel(TRUE);
            return S_OK;
        });
    if (FAILED(web_view->add_NavigationStarting(handler.Get(), &token))) return fail("cannot watch navigations");
    return Done{};
}

// Whether a new-window request came from the top-level document, as its
// frame's kind says, or, where the runtime does not know the kind, the frame
// having no parent. A runtime that cannot tell the frame counts as a frame's.
bool from_top_level(ICoreWebView2NewWindowRequestedEventArgs* args) {
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
    ComPtr<ICoreWebView2FrameInfo> frame;
    ComPtr<ICoreWebView2FrameInfo2> frame2;
    if (FAILED(args->QueryInterface(IID_PPV_ARGS(&args3))) || FAILED(args3->get_OriginalSourceFrameInfo(&frame)) ||
        !frame || FAILED(frame.As(&frame2)))
        return false;
    COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
    if (FAILED(frame2->get_FrameKind(&kind))) return false;
    if (kind != COREWEBVIEW2_FRAME_KIND_UNKNOWN) return kind == COREWEBVIEW2_FRAME_KIND_MAIN_FRAME;
    ComPtr<ICoreWebView2FrameInfo> parent;
    return SUCCEEDED(frame2->get_ParentFrameInfo(&parent)) && !parent;
}

// The runtime's default for a new window is a pop-up browser window that no
// navigation test guards. Handled here, nothing opens; the window's rules
// hear of the request.
Status refuse_new_windows(ICoreWebView2* web_view, WebViewClient& client, std::weak_ptr<int> alive) {
    EventRegistrationToken token;
    auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        [&client, alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            const HRESULT handled = args->put_Handled(TRUE);
            LPWSTR uri = nullptr;
            if (alive.expired() || FAILED(args->get_Uri(&uri))) return handled;
            const std::string target = take_text(uri);
            BOOL user = FALSE;
            const bool by_user = SUCCEEDED(args->get_IsUserInitiated(&user)) && user && from_top_level(args);
            client.new_window_requested({target, by_user});
            return handled;
        });
    if (FAILED(web_view->add_NewWindowRequested(handler.Get(), &token))) return fail("cannot watch new windows");
    return Done{};
}

}  // namespace

WebView::WebView(const WebViewShared& shared, HWND window, const NativeWindowRequest& request,
                 WebViewClient& client)
    : shared_(shared),
      window_(window),
      client_(client),
      webview_origin_(request.webview_origin),
      bridge_script_(request.bridge_script),
      events_(client, shared.main_thread) {}

Result<std::unique_ptr<WebView>> WebView::open(const WebViewShared& shared, HWND window,
                                               const NativeWindowRequest& request, WebViewClient& client) {
    std::unique_ptr<WebView> view(new WebView(shared, window, request, client));
    auto bar = NoticeBar::make(
        window, [&client](int answer) { client.notice_answered(answer); },
        [view = view.get()] { view->fit(view->window_); });
    if (!bar) return fail(bar.error());
    view->bar_ = std::move(bar).value();
    if (auto made = view->make({shared.main_thread, window}); !made) return fail(made.error());
    const HRESULT navigated = view->web_view_->Navigate(system::to_utf16(request.url).c_str());
    if (FAILED(navigated))
        return fail("the web view cannot open " + request.url + ": " + system::code_text(navigated));
    return view;
}

// Once an answer has been waited for, the window may be gone and this object
// with it: nothing of it is touched after a failed wait.
Status WebView::make(const Wait& wait) {
    ComPtr<ICoreWebView2Environment> environment = shared_.environment;
    auto controller = await_completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                       ComPtr<ICoreWebView2Controller>>(
        wait, "the WebView2 runtime cannot create a web view",
        [&](auto* created) { return environment->CreateCoreWebView2Controller(wait.window, created); });
    if (!controller) return fail(controller.error());
    environment_ = environment;
    controller_ = *controller;
    browser_exited_ = false;

    ComPtr<ICoreWebView2> web_view;
    if (FAILED(controller_->get_CoreWebView2(&web_view))) return fail("the web view has no content");
    web_view_ = web_view;
    const std::weak_ptr<int> alive = alive_;
    if (auto set = apply_settings(web_view.Get()); !set) return fail(set.error());
    if (auto guarded = guard_navigation(web_view.Get(), events_, alive); !guarded) return fail(guarded.error());
    if (auto refused = refuse_new_windows(web_view.Get(), client_, alive); !refused) return fail(refused.error());

    EventRegistrationToken token;
    auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL success = FALSE;
            COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            UINT64 navigation = 0;
            if (alive.expired() || FAILED(args->get_IsSuccess(&success)) ||
                FAILED(args->get_WebErrorStatus(&status)) || FAILED(args->get_NavigationId(&navigation)))
                return S_OK;
            events_.completed(navigation, success, status);
            return S_OK;
        });
    if (FAILED(web_view->add_NavigationCompleted(completed.Get(), &token)))
        return fail("cannot watch navigations end");
    auto failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
            if (alive.expired() || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                // The web view is closed already, and the environment of no
                // more use: both are made again when the page is opened.
                close_web_view();
                browser_exited_ = true;
            }
            events_.process_failed(kind);
            return S_OK;
        });
    if (FAILED(web_view->add_ProcessFailed(failed.Get(), &token))) return fail("cannot watch the web view's processes");

    if (auto served = serve_asset_origin(web_view.Get(), shared_, webview_origin_); !served)
        return fail(served.error());
    return open_bridge(web_view.Get(), wait, bridge_script_, client_);
}

void WebView::remake() {
    const std::weak_ptr<int> alive = alive_;
    remaking_ = true;
    Status made = Done{};
    // Another web view may have started the environment again already.
    if (browser_exited_ && shared_.environment == environment_.Get()) made = shared_.restart_environment();
    if (alive.expired()) return;
    if (made) made = make({shared_.main_thread, window_});
    if (alive.expired()) return;
    remaking_ = false;
    if (!made) {
        close_web_view();
        events_.process_ended();  // as good as a page that ended
        return;
    }
    fit(window_);
    if (GetFocus() == window_) focus();
    navigate(page_to_open_);
}

void WebView::navigate(const std::string& url) { web_view_->Navigate(system::to_utf16(url).c_str()); }

void WebView::load(const std::string& url) {
    events_.page_coming();
    page_to_open_ = url;
    if (web_view_) {
        navigate(url);
        return;
    }
    if (remaking_) return;
    // Made from the loop: whoever asked is not waiting for the runtime.
    remaking_ = true;
    shared_.main_thread.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) remake();
    });
}

// The failed address is not the page's: WebView2 shows a string as
// about:blank, and the retry button names the page to open.
void WebView::show_own_page(const std::string& html, const std::string&) {
    events_.own_page_coming();
    if (web_view_) web_view_->NavigateToString(system::to_utf16(html).c_str());
}

void WebView::end_page_process() {
    close_web_view();
    events_.process_ended();
}

void WebView::open_folder(const std::string& folder) {
    ShellExecuteW(window_, L"open", system::to_utf16(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void WebView::come_forward() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
}

void WebView::close_web_view() {
    if (controller_) controller_->Close();
    controller_.Reset();
    web_view_.Reset();
}

// A window closed while its web view was on its way is gone already: nothing
// more is asked of that web view, and releasing it ends it.
WebView::~WebView() {
    if (controller_ && IsWindow(window_)) controller_->Close();
}

void WebView::fit(HWND window) {
    RECT client;
    if (!GetClientRect(window, &client)) return;
    client.top = std::min(client.top + bar_->place(client), client.bottom);
    if (controller_) controller_->put_Bounds(client);
}

void WebView::moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace platform::win32
