#include <gtk/gtk.h>

#include "app_state.h"
#include "bridge.h"
#include "downloads.h"
#include "navigation.h"
#include "platform/assets/webview_origin.h"

namespace platform {
namespace {

// Client area of a new window, in device pixels.
constexpr int default_width = 800;
constexpr int default_height = 600;

void apply_web_view_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* state = static_cast<App::State*>(data);
    if (--state->open_windows == 0) gtk_main_quit();
}

}  // namespace

Result<Window> App::create_window(NewWindow new_window) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), new_window.title.c_str());
    // GTK sizes are logical pixels: divide by the display's scale, rounding
    // up, so the client area is never smaller than asked for.
    const int scale = gtk_widget_get_scale_factor(window);
    gtk_window_set_default_size(GTK_WINDOW(window), (default_width + scale - 1) / scale,
                                (default_height + scale - 1) / scale);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(state_->web_context));
    apply_web_view_settings(view);
    const std::string origin = webview_origin(new_window.url);
    g_object_set_data_full(G_OBJECT(view), webview_origin_key, g_strdup(origin.c_str()), g_free);
    if (new_window.navigation_test) gtk::attach_navigation_test(view, std::move(new_window.navigation_test));
    // A window holds one web view, labelled like the window.
    gtk::attach_bridge(view, state_->context, *state_->bridge, state_->context.bridge_global_name,
                       new_window.label, new_window.label);
    gtk_container_add(GTK_CONTAINER(window), gtk::add_download_bar(view));

    ++state_->open_windows;
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), state_.get());
    webkit_web_view_load_uri(view, new_window.url.href().c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return Window(new_window.label);
}

}  // namespace platform
