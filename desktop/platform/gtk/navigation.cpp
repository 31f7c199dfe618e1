#include "navigation.h"

namespace platform::gtk {
namespace {

// Every navigation the engine asks about goes through the test; a refused
// one is ignored and the shown page stays. The engine asks about frames too
// and does not say which frame a navigation is for, so frames are judged
// like the top-level document.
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

}  // namespace

void attach_navigation_test(WebKitWebView* view, WebViewClient& client) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &client);
}

}  // namespace platform::gtk
