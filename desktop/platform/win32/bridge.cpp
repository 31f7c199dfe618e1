#include "bridge.h"

#include <nlohmann/json.hpp>

#include "completion.h"
#include "system/windows_text.h"

namespace platform::win32 {
namespace {

// Frames get no bridge: the runtime adds the script to every document, frames
// included, but only the top-level document's page is the window's (on Linux
// the script is only ever added there), and only it hears the replies. Nor
// does the shell's own page, shown from a string as about:blank: only pages
// of an origin (the public one, the asset origin) talk to the application.
// Each call travels as {"id", "call"} and its reply names the id; the prefix
// keeps a late reply meant for an earlier document from settling a call of
// this one.
constexpr char transport[] = R"JS(  if (window.top !== window) return;
  if (location.protocol !== "https:" && location.protocol !== "http:") return;
  var webview = window.chrome && window.chrome.webview;
  var post = webview ? webview.postMessage.bind(webview) : null;
  var pending = Object.create(null);
  var prefix = Math.random().toString(36).slice(2) + ":";
  var count = 0;
  if (webview) webview.addEventListener("message", function (event) {
    var reply = event.data;
    if (!reply || typeof reply.id !== "string" || !(reply.id in pending)) return;
    var call = pending[reply.id];
    delete pending[reply.id];
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.value);
  });
  var send = post && function (text) {
    var id = prefix + (++count);
    return new Promise(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      try {
        post(JSON.stringify({ id: id, call: text }));
      } catch (error) {
        delete pending[id];
        reject(String(error));
      }
    });
  };)JS";

using nlohmann::json;

std::string reply_message(const json& id, const BridgeReply& reply) {
    // A value is JSON text already; a refusal is a plain text.
    const std::string value =
        reply.ok ? reply.value : json(reply.value).dump(-1, ' ', false, json::error_handler_t::replace);
    return R"({"id":)" + id.dump() + R"(,"ok":)" + (reply.ok ? "true" : "false") + R"(,"value":)" + value + "}";
}

HRESULT on_message(WebViewClient& client, ICoreWebView2* web_view, ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Where the call comes from is the runtime's word, never the message's.
    LPWSTR source = nullptr;
    LPWSTR message = nullptr;
    if (FAILED(args->get_Source(&source))) return S_OK;
    const std::string document_url = take_text(source);
    if (FAILED(args->TryGetWebMessageAsString(&message))) return S_OK;
    // Anything but a call of the bridge script is no bridge call.
    const json envelope = json::parse(take_text(message), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("id") || !envelope.contains("call")) return S_OK;
    const json& id = envelope["id"];
    const json& call = envelope["call"];
    if (!id.is_string() || !call.is_string()) return S_OK;

    auto reply = client.page_message(document_url, call.get_ref<const std::string&>());
    if (reply) web_view->PostWebMessageAsJson(system::to_utf16(reply_message(id, *reply)).c_str());
    return S_OK;
}

}  // namespace

Status open_bridge(ICoreWebView2* web_view, const Wait& wait, const std::string& script, WebViewClient& client) {
    EventRegistrationToken token;
    auto received = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        [&client](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_message(client, sender, args);
        });
    if (FAILED(web_view->add_WebMessageReceived(received.Get(), &token))) return fail("cannot open the bridge");

    // The script must be in place before the first document starts.
    auto added = await_completion<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, std::wstring>(
        wait, "cannot add the bridge script", [&](auto* handler) {
            return web_view->AddScriptToExecuteOnDocumentCreated(system::to_utf16(script).c_str(), handler);
        });
    if (!added) return fail(added.error());
    return Done{};
}

std::string_view bridge_transport() { return transport; }

}  // namespace platform::win32
