#pragma once
// A bridge call as the platform judges it, and what becomes of it.
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace platform {

struct BridgeCall {
    std::string command;       // "plugin:window|start_dragging", or an application command
    std::string invoke_key;    // as the page sent it
    std::string document_url;  // of the calling document, as the engine reports it
    std::string window_label;
    std::string webview_label;
    std::map<std::string, std::string> headers;  // small extra values of the call
};

// The page's promise resolves with the payload.
struct Answered {
    nlohmann::json payload;
};
// The page's promise rejects with the text.
struct Refused {
    std::string text;
};
// The page gets no answer at all; the diagnostic goes to standard error.
struct Dropped {
    std::string diagnostic;
};
using BridgeOutcome = std::variant<Answered, Refused, Dropped>;

// A command name taken apart: "plugin:" + group + "|" + command marks an area
// command; any other name is an application command.
struct CommandName {
    bool is_area_command = false;
    std::string_view group;    // empty for application commands
    std::string_view command;  // the whole name for application commands
};
CommandName split_command_name(std::string_view name);

// The channel store's command that hands a channel's queued data to the page,
// and the header that names the channel.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel__|fetch";
inline constexpr std::string_view channel_id_header = "Channel-Id";

}  // namespace platform
