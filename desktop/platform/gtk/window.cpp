#include "window.h"

#include <gtk/gtk.h>

#include "asset_scheme.h"
#include "bridge.h"

namespace platform::gtk {
namespace {

void apply_web_view_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

// Every navigation the engine asks about goes through the client; a refused
// one is ignored and the shown page stays.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* client = static_cast<WebViewClient*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (client->allow_navigation(target ? target : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) { static_cast<WebViewClient*>(data)->closed(); }

}  // namespace

void open_native_window(WebKitWebContext* web_context, const NativeWindowRequest& request,
                        WebViewClient& client) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), request.client_width, request.client_height);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context));
    apply_web_view_settings(view);
    set_webview_origin(view, request.webview_origin);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &client);
    attach_bridge(view, request.bridge_script, client);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &client);
    webkit_web_view_load_uri(view, request.url.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace platform::gtk
