#pragma once
// A GTK window holding one WebKitGTK web view under its notice bar.
#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// Makes the window, starts loading the request's URL and shows it. The
// window is the backend's: it tells the client when it is gone, and the
// returned object goes with it.
NativeWindow* open_native_window(WebKitWebContext* web_context, const NativeWindowRequest& request,
                                 WebViewClient& client);

}  // namespace platform::gtk
