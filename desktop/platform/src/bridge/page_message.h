#pragma once
// A page's bridge message, from the text the bridge script sends to the
// reply that goes back to the call. The same on every web engine.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bridge/runtime.h"

namespace platform {

// What goes back to the page's call: its promise resolves with `value` (JSON
// text) or rejects with it (a plain text).
struct BridgeReply {
    bool ok = false;
    std::string value;
};

// Where a message comes from: the document's URL as the engine reports it
// (never as the message says), and the labels of its window and web view.
struct MessageSource {
    std::string_view document_url;
    std::string_view window_label;
    std::string_view webview_label;
};

// Judges the call that `message` carries: a reply for the page, or, for a
// call that is dropped, no answer at all and a diagnostic for the log.
std::variant<BridgeReply, Dropped> answer_page_message(BridgeRuntime& runtime, const MessageSource& source,
                                                       std::string_view message);

}  // namespace platform
