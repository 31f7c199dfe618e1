#pragma once
// The asset scheme in WebKitGTK: every web view of the web context reaches the
// built-in assets under "<scheme>://localhost/...".
#include <webkit2/webkit2.h>

#include "platform/context.h"

namespace platform::gtk {

// Registers context.asset_scheme (secure, CORS-enabled) on `web_context`.
// Each request is answered on GLib's thread pool; the response is handed
// back to WebKit on the thread that runs the web context's main loop.
// `context` must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const Context& context);

}  // namespace platform::gtk
