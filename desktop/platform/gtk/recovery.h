#pragma once
// Page recovery on WebKitGTK: the engine's events (the page's process ended
// or stopped answering, a page could not be reached, the network came back)
// go to the platform's PageRecovery; what it asks for is done here, and its
// notices are drawn in a bar above the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// Once per web view, after its navigation test is attached (that test's
// handler must see failed loads first) and before it loads anything.
// Returns the widget to put in the window: `content` under the bar, which
// shows only while there is something to ask.
GtkWidget* attach_recovery(WebKitWebView* view, GtkWidget* content, const NativeWindowRequest& request,
                           WebViewClient& client);

}  // namespace platform::gtk
