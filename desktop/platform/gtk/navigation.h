#pragma once
// The navigation test of a web view: asked before each navigation the
// engine asks about (frames' navigations included); a refused navigation
// leaves the page that was shown.
#include <webkit2/webkit2.h>

#include "platform/window.h"

namespace platform::gtk {

// Once per web view, before it loads anything.
void attach_navigation_test(WebKitWebView* view, NavigationTest test);

}  // namespace platform::gtk
