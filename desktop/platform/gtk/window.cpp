#include "window.h"

#include <gtk/gtk.h>

#include "asset_scheme.h"
#include "bridge.h"
#include "downloads.h"
#include "navigation.h"
#include "recovery.h"

namespace platform::gtk {
namespace {

void apply_web_view_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

void on_window_destroyed(GtkWidget*, gpointer data) { static_cast<WebViewClient*>(data)->closed(); }

}  // namespace

void open_native_window(WebKitWebContext* web_context, const NativeWindowRequest& request,
                        WebViewClient& client) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
    // GTK sizes are logical pixels: divide by the display's scale, rounding
    // up, so the client area is never smaller than asked for.
    const int scale = gtk_widget_get_scale_factor(window);
    gtk_window_set_default_size(GTK_WINDOW(window), (request.client_width + scale - 1) / scale,
                                (request.client_height + scale - 1) / scale);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context));
    apply_web_view_settings(view);
    set_webview_origin(view, request.webview_origin);
    attach_navigation_test(view, client);
    attach_bridge(view, request.bridge_script, client);
    gtk_container_add(GTK_CONTAINER(window), attach_recovery(view, add_download_bar(view), request, client));

    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &client);
    webkit_web_view_load_uri(view, request.url.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace platform::gtk
