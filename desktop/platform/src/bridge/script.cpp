#include "platform/bridge/script.h"

#include <nlohmann/json.hpp>

namespace platform {
namespace {

// A JavaScript string literal holding `text` (JSON strings are valid ones).
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The script's body. Its placeholders (@NAME@) are filled in below; the
// engine's message channel is taken when the document starts, before any of
// the page's own code can replace it.
constexpr std::string_view body = R"JS((function () {
  "use strict";
  var key = @KEY@;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@HANDLER@];
  var post = channel ? channel.postMessage.bind(channel) : null;
  var never = function () { return new Promise(function () {}); };

  function invoke(command, payload, headers) {
    if (payload === undefined) payload = {};
    if (headers === undefined) headers = {};
    if (!post) return Promise.reject("the bridge is not available");
    var message = { command: String(command), key: key, headers: headers, payload: payload };
    var answer;
    try {
      answer = post(message);
    } catch (error) {
      return Promise.reject(String(error));
    }
    // A call that is dropped is never answered; the engine may still settle
    // it with nothing once it lets go of the call, and that stays unanswered.
    return answer.then(function (value) {
      return value === undefined ? never() : value;
    }, function (error) {
      throw error instanceof Error ? error.message : error;
    });
  }

  Object.defineProperty(window, @GLOBAL@, {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });

  // Drag regions: a press of the primary button starts moving the window, a
  // double press toggles maximisation.
  window.addEventListener("mousedown", function (event) {
    var target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute(@DRAG_ATTRIBUTE@)) return;
    var command = event.detail === 2 ? @TOGGLE_MAXIMIZE@ : @DRAG@;
    invoke(command).catch(function () {});
  }, true);
@FREEZE@})();
)JS";

void fill(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string bridge_script(const BridgeScriptOptions& options) {
    std::string script(body);
    fill(script, "@KEY@", literal(options.invoke_key));
    fill(script, "@HANDLER@", literal(options.message_handler));
    fill(script, "@GLOBAL@", literal(options.global_name));
    fill(script, "@DRAG_ATTRIBUTE@", literal(drag_region_attribute));
    fill(script, "@TOGGLE_MAXIMIZE@", literal(toggle_maximize_command));
    fill(script, "@DRAG@", literal(drag_command));
    fill(script, "@FREEZE@", options.freeze_prototype ? "  Object.freeze(Object.prototype);\n" : "");
    return script;
}

}  // namespace platform
