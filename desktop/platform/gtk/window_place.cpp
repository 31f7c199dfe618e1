/*
 * Restores a window's saved size, maximised state and, on X11, position, and reports the window's
 * place whenever it changes. report_place keeps a per-window record of the last unmaximised
 * geometry in device pixels. Configure and maximise events run tell, which refreshes that record
 * while the window is unmaximised. While the window is maximised, tell reports the record marked
 * as maximised, which is where the window returns to.
 */
#include "window_place.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::gtk {
namespace {

constexpr char unmaximised_key[] = "platform-unmaximised-place";

// Only X11 tells a program where its window is and lets it say where.
bool positions_windows(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

// The union of what the monitors show, and whether `area` has a corner's
// worth of itself on one of them.
bool on_a_monitor(GdkDisplay* display, const GdkRectangle& area, bool whole_size) {
    // With whole_size, true when one monitor is at least as wide and as tall as area. Otherwise
    // true only when a 100 by 40 rectangle at area's top-left lies wholly on one monitor: on a
    // 1920x1080 monitor at 0,0, a corner at x 1850 overlaps only 70 wide, so it fails.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle screen;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &screen);
        if (whole_size) {
            if (area.width <= screen.width && area.height <= screen.height) return true;
            continue;
        }
        // The frame's top-left corner and a title bar's height of it.
        const GdkRectangle corner{area.x, area.y, 100, 40};
        GdkRectangle shown;
        if (gdk_rectangle_intersect(&corner, &screen, &shown) && shown.width == corner.width &&
            shown.height == corner.height)
            return true;
    }
    return false;
}


// Where the window is, in device pixels; while it is maximised, where it
// goes back to.
void tell(GtkWindow* window, WebViewClient& client) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    auto* kept = static_cast<WindowPlace*>(g_object_get_data(G_OBJECT(window), unmaximised_key));
    // A copy, so a maximised window reports its kept geometry without changing it.
    WindowPlace place = *kept;
    place.maximised = gtk_window_is_maximized(window);
    if (!place.maximised) {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        place.width = width * scale;
        place.height = height * scale;
        if (positions_windows(gtk_widget_get_display(GTK_WIDGET(window)))) {
            int x = 0, y = 0;
            gtk_window_get_position(window, &x, &y);
            place.x = x * scale;
            place.y = y * scale;
        }
        *kept = place;
        kept->maximised = false;
    }
    // Nothing is told until a positive width has been kept, as when the window is maximised before
    // any unmaximised event.
    if (place.width > 0) client.placed(place);
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    tell(GTK_WINDOW(widget), *static_cast<WebViewClient*>(data));
    // FALSE lets other handlers of the event run as well.
    return FALSE;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) tell(GTK_WINDOW(widget), *static_cast<WebViewClient*>(data));
    return FALSE;
}

}  // namespace

void restore_place(GtkWindow* window, const WindowPlace& place) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    const GdkRectangle size{0, 0, (place.width + scale - 1) / scale, (place.height + scale - 1) / scale};
    // A size that no monitor can hold skips the whole restore, maximised state included.
    if (!on_a_monitor(display, size, true)) return;
    gtk_window_set_default_size(window, size.width, size.height);
    // Needs both coordinates present; they are divided by scale, rounding down.
    if (place.x && place.y && positions_windows(display)) {
        const GdkRectangle corner{*place.x / scale, *place.y / scale, size.width, size.height};
        if (on_a_monitor(display, corner, false)) gtk_window_move(window, corner.x, corner.y);
    }
    if (place.maximised) gtk_window_maximize(window);
}

void report_place(GtkWindow* window, WebViewClient& client) {
    // The kept place is freed along with the window.
    g_object_set_data_full(G_OBJECT(window), unmaximised_key, new WindowPlace{},
                           [](gpointer data) { delete static_cast<WindowPlace*>(data); });
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &client);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), &client);
}

}  // namespace platform::gtk
