#include "user_input.h"

namespace platform::gtk {
namespace {

// A world of its own: the page's scripts can neither see its listeners nor
// post to its channel.
constexpr char world[] = "user-input";
constexpr char channel[] = "input";
constexpr char data_key[] = "platform-user-input";

// In every frame, at the window, before any of the page's own listeners:
// each input event that came from the user (never one a script dispatched)
// tells whether its document is the top-level one. Focus moving into a
// frame tells it too, should a frame's copy of this script be missing.
constexpr char input_script[] = R"JS((function () {
  var inTop = window === window.top;
  var channel = window.webkit.messageHandlers.input;
  var tell = function (event) {
    if (event.isTrusted) channel.postMessage(inTop);
  };
  ["mousedown", "mouseup", "click", "auxclick", "keydown", "keyup", "touchend"].forEach(function (type) {
    window.addEventListener(type, tell, true);
  });
  if (inTop) {
    window.addEventListener("blur", function (event) {
      if (event.isTrusted && event.target === window) channel.postMessage(false);
    }, true);
  }
})();)JS";

struct Input {
    WebKitUserContentManager* manager;  // a reference of our own
    bool in_top = false;
};

void on_input(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    static_cast<Input*>(data)->in_top = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
}

void forget(gpointer data) {
    auto* input = static_cast<Input*>(data);
    g_signal_handlers_disconnect_by_data(input->manager, input);
    webkit_user_content_manager_unregister_script_message_handler_in_world(input->manager, channel, world);
    g_object_unref(input->manager);
    delete input;
}

}  // namespace

void watch_user_input(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    auto* input = new Input{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))};
    WebKitUserScript* script =
        webkit_user_script_new_for_world(input_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, channel, world);
    g_signal_connect(manager, "script-message-received::input", G_CALLBACK(on_input), input);
    g_object_set_data_full(G_OBJECT(view), data_key, input, forget);
}

bool latest_input_in_top_document(WebKitWebView* view) {
    auto* input = static_cast<Input*>(g_object_get_data(G_OBJECT(view), data_key));
    return input && input->in_top;
}

}  // namespace platform::gtk
