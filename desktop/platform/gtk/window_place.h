#pragma once
// A GTK window's place: put where it was, told when it changes.
#include <gtk/gtk.h>

#include "backend.h"

namespace platform::gtk {

// Before the window shows: its size and maximised state, and its position
// where X11 lets a program place a window, each where it fits a monitor.
void restore_place(GtkWindow* window, const WindowPlace& place);

// Tells `client` where the window is whenever it moves, is sized,
// maximised or restored; `client` outlives the window.
void report_place(GtkWindow* window, WebViewClient& client);

}  // namespace platform::gtk
