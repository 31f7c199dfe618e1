/*
 * Splits a bridge command name: "plugin:window|drag" gives an area command with group "window" and
 * command "drag"; a name without "plugin:" is an application command as a whole.
 */
#include "platform/bridge/call.h"

namespace platform {

CommandName split_command_name(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return CommandName{false, {}, name};

    std::string_view rest = name.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return CommandName{true, rest, {}};

    std::string_view after = rest.substr(bar + 1);
    return CommandName{true, rest.substr(0, bar), after.substr(0, after.find('|'))};
}

}  // namespace platform
