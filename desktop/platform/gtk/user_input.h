#pragma once
// Where the user's latest click or key landed: in the top-level document or
// in one of its frames. The engine says whether a navigation comes from a
// user's gesture, but not from which frame; this tells the rest.
#include <webkit2/webkit2.h>

namespace platform::gtk {

// Once per web view, before it loads anything.
void watch_user_input(WebKitWebView* view);

// Whether the latest input the user gave the view's page went to its
// top-level document.
bool latest_input_in_top_document(WebKitWebView* view);

}  // namespace platform::gtk
