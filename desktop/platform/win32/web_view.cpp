#include "web_view.h"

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
// navigation test; a refused one is cancelled and the page stays. (Frames
// navigate under the engine's own rules: they raise other events.)
Status guard_navigation(ICoreWebView2* web_view, WebViewClient& client) {
    EventRegistrationToken token;
    auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        [&client](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
            if (!client.allow_navigation(take_text(uri))) args->put_Cancel(TRUE);
            return S_OK;
        });
    if (FAILED(web_view->add_NavigationStarting(handler.Get(), &token))) return fail("cannot watch navigations");
    return Done{};
}

// The runtime's default for a new window is a pop-up browser window that no
// navigation test guards. Handled here, nothing opens.
Status refuse_new_windows(ICoreWebView2* web_view) {
    EventRegistrationToken token;
    auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    if (FAILED(web_view->add_NewWindowRequested(handler.Get(), &token))) return fail("cannot watch new windows");
    return Done{};
}

}  // namespace

Result<std::unique_ptr<WebView>> WebView::open(const WebViewShared& shared, HWND window,
                                               const NativeWindowRequest& request, WebViewClient& client) {
    const Wait wait{shared.main_thread, window};
    auto controller = await_completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                       ComPtr<ICoreWebView2Controller>>(
        wait, "the WebView2 runtime cannot create a web view",
        [&](auto* created) { return shared.environment->CreateCoreWebView2Controller(window, created); });
    if (!controller) return fail(controller.error());
    std::unique_ptr<WebView> view(new WebView(*controller, window));

    ComPtr<ICoreWebView2> web_view;
    if (FAILED(view->controller_->get_CoreWebView2(&web_view))) return fail("the web view has no content");
    if (auto set = apply_settings(web_view.Get()); !set) return fail(set.error());
    if (auto guarded = guard_navigation(web_view.Get(), client); !guarded) return fail(guarded.error());
    if (auto refused = refuse_new_windows(web_view.Get()); !refused) return fail(refused.error());
    if (auto served = serve_asset_origin(web_view.Get(), shared, request.webview_origin); !served)
        return fail(served.error());
    if (auto bridged = open_bridge(web_view.Get(), wait, request.bridge_script, client); !bridged)
        return fail(bridged.error());

    const HRESULT navigated = web_view->Navigate(system::to_utf16(request.url).c_str());
    if (FAILED(navigated))
        return fail("the web view cannot open " + request.url + ": " + system::code_text(navigated));
    return view;
}

// A window closed while its web view was on its way is gone already: nothing
// more is asked of that web view, and releasing it ends it.
WebView::~WebView() {
    if (IsWindow(window_)) controller_->Close();
}

void WebView::fit(HWND window) {
    RECT client;
    if (GetClientRect(window, &client)) controller_->put_Bounds(client);
}

void WebView::moved() { controller_->NotifyParentWindowPositionChanged(); }

void WebView::focus() { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

}  // namespace platform::win32
