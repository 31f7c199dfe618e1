#pragma once
// A GTK window holding one WebKitGTK web view.
#include <webkit2/webkit2.h>

#include "backend.h"

namespace platform::gtk {

// Makes the window, loads the request's URL and shows it; tells the client
// when the window is gone.
void open_native_window(WebKitWebContext* web_context, const NativeWindowRequest& request,
                        WebViewClient& client);

}  // namespace platform::gtk
