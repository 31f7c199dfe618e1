#pragma once
// One WebView2 web view filling a window's client area: its settings, the
// navigation test, the asset origin and the bridge.
#include <memory>

#include "backend.h"
#include "com.h"
#include "main_thread.h"

namespace platform::win32 {

// What every web view of the application shares; it outlives them.
struct WebViewShared {
    ICoreWebView2Environment* environment;
    MainThread& main_thread;
    const AssetOrigin& asset_origin;
    const AssetHandler& assets;
};

class WebView {
public:
    // Creates the web view in `window` and starts loading the request's URL.
    // Runs the loop while the runtime creates it; fails if the user closes
    // the window meanwhile.
    static Result<std::unique_ptr<WebView>> open(const WebViewShared& shared, HWND window,
                                                 const NativeWindowRequest& request, WebViewClient& client);
    // Closes the web view while its window is still there.
    ~WebView();

    // The window's client area changed size or the window moved.
    void fit(HWND window);
    void moved();
    // The window got the keyboard focus: the page gets it.
    void focus();

private:
    WebView(ComPtr<ICoreWebView2Controller> controller, HWND window)
        : controller_(std::move(controller)), window_(window) {}
    ComPtr<ICoreWebView2Controller> controller_;
    HWND window_;
};

}  // namespace platform::win32
