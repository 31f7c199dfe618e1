#include "bridge/page_message.h"

#include <nlohmann/json.hpp>

namespace platform {
namespace {

std::string text_field(const nlohmann::json& message, const char* name) {
    auto field = message.find(name);
    return field != message.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// Header values are texts; numbers and flags are taken in their written form.
std::map<std::string, std::string> headers_of(const nlohmann::json& message) {
    std::map<std::string, std::string> headers;
    auto object = message.find("headers");
    if (object == message.end() || !object->is_object()) return headers;
    for (const auto& [name, value] : object->items()) {
        if (value.is_string()) headers[name] = value.get<std::string>();
        else if (value.is_number() || value.is_boolean()) headers[name] = value.dump();
    }
    return headers;
}

}  // namespace

std::variant<BridgeReply, Dropped> answer_page_message(BridgeRuntime& runtime, const MessageSource& source,
                                                       std::string_view message) {
    // A message that is not the script's own form carries no key, so the
    // judgement drops it like any other call with a wrong key.
    const auto parsed = nlohmann::json::parse(message, nullptr, false);
    BridgeCall call;
    if (parsed.is_object()) {
        call.command = text_field(parsed, "command");
        call.invoke_key = text_field(parsed, "key");
        call.headers = headers_of(parsed);
    }
    call.document_url = source.document_url;
    call.window_label = source.window_label;
    call.webview_label = source.webview_label;

    BridgeOutcome outcome = runtime.judge(call);
    if (auto* answered = std::get_if<Answered>(&outcome)) return BridgeReply{true, answered->payload.dump()};
    if (auto* refused = std::get_if<Refused>(&outcome)) return BridgeReply{false, std::move(refused->text)};
    return std::get<Dropped>(std::move(outcome));
}

}  // namespace platform
