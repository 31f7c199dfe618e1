#pragma once
// Downloads of the web views: saved in the user's download folder under a
// safe name that never replaces a file, and told in a bar above the page. A
// page's first download goes ahead; each further one waits for the user's
// yes in that bar and is cancelled on no or when the page changes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

// Once per web context: takes every download its web views start.
void handle_downloads(WebKitWebContext* context);

// Once per web view, before it loads anything. Returns the widget to put in
// the window: the web view under its download bar, which shows only when
// there is something to tell or to ask.
GtkWidget* add_download_bar(WebKitWebView* view);

}  // namespace platform::gtk
