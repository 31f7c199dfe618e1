#pragma once
// The asset scheme in WebKitGTK: every web view of the web context reaches the
// built-in assets under "<scheme>://localhost/...".
#include <string>

#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// Registers `scheme` (secure, CORS-enabled) on `web_context`. Each request is
// answered by `assets` on GLib's thread pool; the response is handed back to
// WebKit on the thread that runs the web context's main loop. `assets` must
// outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const std::string& scheme,
                           const AssetHandler& assets);

// Tags a web view with the origin its asset answers name.
void set_webview_origin(WebKitWebView* view, const std::string& origin);

}  // namespace platform::gtk
