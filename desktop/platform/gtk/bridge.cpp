#include "bridge.h"

#include <cstdio>

#include "platform/bridge/dropped_calls.h"
#include "platform/bridge/script.h"

namespace platform::gtk {
namespace {

constexpr char message_handler[] = "bridge";
constexpr char signal_name[] = "script-message-with-reply-received::bridge";

// What one web view's bridge keeps between calls.
struct ViewBridge {
    BridgeRuntime& runtime;
    std::string window_label;
    std::string webview_label;
    WebKitUserContentManager* manager;  // a reference of our own
    // The URL of the document on show: taken when a load commits, so a call
    // from the old page while a new load is still pending is judged by the
    // old page's URL, not the pending one.
    std::string document_url;
    // Calls dropped for a wrong key: counted, never held. The engine may
    // settle a let-go reply with no value, which tells the page no more than
    // waiting would.
    DroppedCalls dropped{};
    guint dropped_timer = 0;  // tells the tail of a burst of dropped calls
};

void write_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

gboolean tell_overdue(gpointer data) {
    auto* bridge = static_cast<ViewBridge*>(data);
    if (auto line = bridge->dropped.overdue()) write_line(*line);
    if (bridge->dropped.waiting()) return G_SOURCE_CONTINUE;
    bridge->dropped_timer = 0;
    return G_SOURCE_REMOVE;
}

void count_dropped(ViewBridge& bridge, const Dropped& call) {
    if (auto line = bridge.dropped.drop(call.diagnostic)) write_line(*line);
    if (bridge.dropped.waiting() && bridge.dropped_timer == 0)
        bridge.dropped_timer = g_timeout_add(250, tell_overdue, &bridge);
}

std::string string_property(JSCValue* message, const char* name) {
    JSCValue* value = jsc_value_object_get_property(message, name);
    std::string text;
    if (jsc_value_is_string(value)) {
        gchar* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    g_object_unref(value);
    return text;
}

// Header values are texts; numbers and flags are taken in their written form.
std::map<std::string, std::string> headers_of(JSCValue* message) {
    std::map<std::string, std::string> headers;
    JSCValue* object = jsc_value_object_get_property(message, "headers");
    if (jsc_value_is_object(object) && !jsc_value_is_array(object)) {
        gchar** names = jsc_value_object_enumerate_properties(object);
        for (gchar** name = names; name && *name; ++name) {
            JSCValue* value = jsc_value_object_get_property(object, *name);
            if (jsc_value_is_string(value) || jsc_value_is_number(value) ||
                jsc_value_is_boolean(value)) {
                gchar* text = jsc_value_to_string(value);
                headers[*name] = text;
                g_free(text);
            }
            g_object_unref(value);
        }
        g_strfreev(names);
    }
    g_object_unref(object);
    return headers;
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer data) {
    auto* bridge = static_cast<ViewBridge*>(data);
    BridgeCall call;
    if (jsc_value_is_object(message)) {
        call.command = string_property(message, "command");
        call.invoke_key = string_property(message, "key");
        call.headers = headers_of(message);
    }
    // Where the call comes from is the engine's word, never the message's.
    call.document_url = bridge->document_url;
    call.window_label = bridge->window_label;
    call.webview_label = bridge->webview_label;

    BridgeOutcome outcome = bridge->runtime.judge(call);
    if (auto* answered = std::get_if<Answered>(&outcome)) {
        JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message),
                                                  answered->payload.dump().c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else if (auto* refused = std::get_if<Refused>(&outcome)) {
        webkit_script_message_reply_return_error_message(reply, refused->text.c_str());
    } else {
        count_dropped(*bridge, std::get<Dropped>(outcome));
    }
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* bridge = static_cast<ViewBridge*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    bridge->document_url = uri ? uri : "";
}

void forget(gpointer data) {
    auto* bridge = static_cast<ViewBridge*>(data);
    g_signal_handlers_disconnect_by_data(bridge->manager, bridge);
    webkit_user_content_manager_unregister_script_message_handler(bridge->manager, message_handler);
    if (bridge->dropped_timer) g_source_remove(bridge->dropped_timer);
    g_object_unref(bridge->manager);
    delete bridge;
}

}  // namespace

void attach_bridge(WebKitWebView* view, const Context& context, BridgeRuntime& runtime,
                   std::string_view global_name, std::string window_label,
                   std::string webview_label) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const char* uri = webkit_web_view_get_uri(view);
    auto* bridge = new ViewBridge{runtime, std::move(window_label), std::move(webview_label),
                                  WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)),
                                  uri ? uri : ""};

    // Top frame only: a call's message does not say which frame sent it, and
    // the only document URL the engine gives is the top document's. A frame
    // of another origin holding the key would be judged as its parent.
    const std::string source = bridge_script(BridgeScriptOptions{
        .global_name = global_name,
        .invoke_key = runtime.settings().invoke_key,
        .message_handler = message_handler,
        .freeze_prototype = context.manifest.security.freeze_prototype,
    });
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, message_handler,
                                                                           nullptr);
    g_signal_connect(manager, signal_name, G_CALLBACK(on_call), bridge);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), bridge);
    g_object_set_data_full(G_OBJECT(view), "platform-bridge", bridge, forget);
}

}  // namespace platform::gtk
