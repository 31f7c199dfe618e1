#pragma once
// The navigation test of a web view, the client's to give: asked before each
// navigation the engine asks about (frames' navigations included); a refused
// navigation leaves the page that was shown. A request for a new window is
// told to the client, and none opens.
#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// Once per web view, before it loads anything; the client outlives the view.
void attach_navigation_test(WebKitWebView* view, WebViewClient& client);

}  // namespace platform::gtk
