#pragma once
// The bridge in a WebView2 web view: the bridge script in every top-level
// document, its calls as web messages, and the replies going back the same way.
#include <string>

#include "web_view.h"

namespace platform::win32 {

Status open_bridge(ICoreWebView2* web_view, MainThread& main_thread, const std::string& script,
                   WebViewClient& client);

}  // namespace platform::win32
