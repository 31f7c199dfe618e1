#pragma once
// The bridge in a WebKitGTK web view: the bridge script at the start of every
// top-level document, and the script-message channel that carries its calls
// to the bridge runtime and the answers back.
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/bridge/runtime.h"
#include "platform/context.h"

namespace platform::gtk {

// Call once per web view, before it loads anything. `global_name` is the
// page's global object ("__APP_BRIDGE__"). The runtime must outlive the web
// view; the web view must have a user content manager of its own (WebKit
// gives each one its own unless it was created with a shared one).
void attach_bridge(WebKitWebView* view, const Context& context, BridgeRuntime& runtime,
                   std::string_view global_name, std::string window_label,
                   std::string webview_label);

}  // namespace platform::gtk
