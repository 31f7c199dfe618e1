#pragma once
// The bridge in a WebKitGTK web view: the bridge script at the start of every
// top-level document, and the script-message channel that carries its calls
// to the platform and the replies back.
#include <string>

#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// The bridge script's transport on WebKitGTK (see BridgeScriptOptions).
std::string_view bridge_transport();

// Call once per web view, before it loads anything. The client must outlive
// the web view; the web view must have a user content manager of its own
// (WebKit gives each one its own unless it was created with a shared one).
void attach_bridge(WebKitWebView* view, const std::string& script, WebViewClient& client);

}  // namespace platform::gtk
