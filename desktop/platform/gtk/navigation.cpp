#include "navigation.h"

#include "user_input.h"

namespace platform::gtk {
namespace {

// The user's click or key in the top-level document started it; a
// redirect carries the gesture of the navigation it redirects, so it is
// never the user's.
PageRequest request_of(WebKitWebView* view, WebKitNavigationAction* action) {
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return {target ? target : "",
            webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action) &&
                latest_input_in_top_document(view)};
}

// Every navigation the engine asks about goes through the test; a refused
// one is ignored and the shown page stays. The engine asks about frames too
// and does not say which frame a navigation is for, so frames are judged
// like the top-level document.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* client = static_cast<WebViewClient*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (client->allow_navigation(request_of(view, action))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A link to a new window or a script's window.open: told, and no window
// opens.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    static_cast<WebViewClient*>(data)->new_window_requested(request_of(view, action));
    return nullptr;
}

}  // namespace

void attach_navigation_test(WebKitWebView* view, WebViewClient& client) {
    watch_user_input(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &client);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &client);
}

}  // namespace platform::gtk
