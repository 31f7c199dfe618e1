#include "bridge.h"

#include <vector>

namespace platform::gtk {
namespace {

constexpr char message_handler[] = "bridge";
constexpr char signal_name[] = "script-message-with-reply-received::bridge";

// WebKit's message handlers carry the call's text and give each one a reply
// that settles the page's promise. The channel is taken when the document
// starts, before any of the page's own code can replace it. A dropped call is
// let go unanswered: the engine then settles it with nothing, and the script
// leaves such a call pending.
constexpr char transport[] = R"JS(  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers["bridge"];
  var post = channel ? channel.postMessage.bind(channel) : null;
  var never = function () { return new Promise(function () {}); };
  var send = post && function (text) {
    var answer;
    try {
      answer = post(text);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return answer.then(function (value) {
      return value === undefined ? never() : value;
    }, function (error) {
      throw error instanceof Error ? error.message : error;
    });
  };)JS";

// What one web view's bridge keeps between calls.
struct ViewBridge {
    WebViewClient& client;
    WebKitUserContentManager* manager;  // a reference of our own
    // The URL of the document on show: taken when a load commits, so a call
    // from the old page while a new load is still pending is judged by the
    // old page's URL, not the pending one.
    std::string document_url;
};

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer data) {
    auto* bridge = static_cast<ViewBridge*>(data);
    std::string text;
    if (jsc_value_is_string(message)) {
        gchar* chars = jsc_value_to_string(message);
        text = chars;
        g_free(chars);
    }
    // Where the call comes from is the engine's word, never the message's.
    auto answer = bridge->client.page_message(bridge->document_url, text);
    if (!answer) return TRUE;
    if (answer->ok) {
        JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), answer->value.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, answer->value.c_str());
    }
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<ViewBridge*>(data)->document_url = uri ? uri : "";
}

void forget(gpointer data) {
    auto* bridge = static_cast<ViewBridge*>(data);
    g_signal_handlers_disconnect_by_data(bridge->manager, bridge);
    webkit_user_content_manager_unregister_script_message_handler(bridge->manager, message_handler);
    g_object_unref(bridge->manager);
    delete bridge;
}

}  // namespace

void attach_bridge(WebKitWebView* view, const std::string& script, WebViewClient& client) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const char* uri = webkit_web_view_get_uri(view);
    auto* bridge = new ViewBridge{client, WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)), uri ? uri : ""};

    // Top frame only: a call's message does not say which frame sent it, and
    // the only document URL the engine gives is the top document's. A frame
    // of another origin holding the key would be judged as its parent.
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, message_handler,
                                                                           nullptr);
    g_signal_connect(manager, signal_name, G_CALLBACK(on_call), bridge);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), bridge);
    g_object_set_data_full(G_OBJECT(view), "platform-bridge", bridge, forget);
}

std::string_view bridge_transport() { return transport; }

}  // namespace platform::gtk
