#pragma once
// The bridge in a WebView2 web view: the bridge script in every top-level
// document, its calls as web messages, and the replies going back the same way.
#include <string>

#include "completion.h"
#include "web_view.h"

namespace platform::win32 {

// The bridge script's transport on WebView2 (see BridgeScriptOptions).
std::string_view bridge_transport();

// Waits for the runtime to take the script, as `wait` says.
Status open_bridge(ICoreWebView2* web_view, const Wait& wait, const std::string& script, WebViewClient& client);

}  // namespace platform::win32
