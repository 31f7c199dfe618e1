/*
 * Builds the bridge script by filling the placeholders of a fixed JavaScript template. The key,
 * global name, drag attribute and both window commands go in as JSON string literals, the engine's
 * transport script goes in as raw text, and the freeze line is either written or left out. In the
 * page, invoke rejects bad headers, unsendable payloads and a missing send with a text before any
 * message leaves, and the global is defined non-writable, non-configurable and frozen.
 */
#include "bridge/script.h"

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
@TRANSPORT@
  var maxDepth = 64;

  // Why a value cannot travel as a message, or "" when it can. Only what
  // JSON carries travels; anything else is refused at once rather than left
  // to the engine, so every engine treats a call alike.
  function unsendable(value, depth, ancestors) {
    var type = typeof value;
    if (type === "function" || type === "symbol" || type === "bigint")
      return "it holds a " + type;
    if (value === null || type !== "object") return "";
    if (depth > maxDepth) return "it is nested more than " + maxDepth + " levels deep";
    if (ancestors.indexOf(value) !== -1) return "it refers to itself";
    ancestors.push(value);
    var names = Object.keys(value);
    for (var i = 0; i < names.length; i++) {
      var reason = unsendable(value[names[i]], depth + 1, ancestors);
      if (reason) return reason;
    }
    ancestors.pop();
    return "";
  }

  function badHeaders(headers) {
    if (headers === null || typeof headers !== "object" || Array.isArray(headers))
      return "headers must be an object";
    var names = Object.keys(headers);
    for (var i = 0; i < names.length; i++) {
      var type = typeof headers[names[i]];
      if (type !== "string" && type !== "number" && type !== "boolean")
        return "header " + JSON.stringify(names[i]) + " is not a text, number or flag";
    }
    return "";
  }

  function invoke(command, payload, headers) {
    if (payload === undefined) payload = {};
    if (headers === undefined) headers = {};
    if (!send) return Promise.reject("the bridge is not available");
    var text;
    try {
      var reason = badHeaders(headers);
      if (!reason) {
        reason = unsendable(payload, 0, []);
        if (reason) reason = "the payload cannot be sent: " + reason;
      }
      if (reason) return Promise.reject(reason);
      text = JSON.stringify({ command: String(command), key: key, headers: headers, payload: payload });
    } catch (error) {
      return Promise.reject("the call cannot be sent: " + String(error));
    }
    return send(text);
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

// Replaces every occurrence; the search resumes after the inserted value, so a value that itself
// contains the placeholder is not filled again.
void fill(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

// Each placeholder is filled in turn over the whole text, so later fills also act on text inserted
// by earlier ones.
std::string bridge_script(const BridgeScriptOptions& options) {
    std::string script(body);
    // The transport goes in first, as raw script text; any placeholder name written inside it is
    // filled by the steps below.
    fill(script, "@TRANSPORT@", options.transport);
    // Through literal, quotes and backslashes in the value are escaped, so no value can end its
    // string early.
    fill(script, "@KEY@", literal(options.invoke_key));
    fill(script, "@GLOBAL@", literal(options.global_name));
    fill(script, "@DRAG_ATTRIBUTE@", literal(drag_region_attribute));
    fill(script, "@TOGGLE_MAXIMIZE@", literal(toggle_maximize_command));
    fill(script, "@DRAG@", literal(drag_command));
    // When freezing is off, the placeholder is replaced by nothing, so no line is left behind in
    // the script.
    fill(script, "@FREEZE@", options.freeze_prototype ? "  Object.freeze(Object.prototype);\n" : "");
    return script;
}

}  // namespace platform
