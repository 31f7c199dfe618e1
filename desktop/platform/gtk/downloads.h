#pragma once
// Downloads of the web views on WebKitGTK: the engine's downloads go to the
// platform's rule (platform/downloads/page_downloads.h), which is drawn in a
// bar above the page; here are only the engine's calls and the bar.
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
