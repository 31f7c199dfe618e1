#pragma once
// The bridge script: injected at the start of every document a web view shows,
// it gives the page one global object with `invoke` and wires drag regions.
#include <string>
#include <string_view>

namespace platform {

struct BridgeScriptOptions {
    std::string_view global_name;  // the page's global, e.g. "__APP_BRIDGE__"
    std::string_view invoke_key;   // the process's key
    // The web engine's part: a script that defines `send(text)`, which carries
    // one call's message to the platform and returns a promise of its answer
    // (resolved with the value, rejected with a text, or never settled for a
    // call that gets no answer); `send` is null where the channel is missing.
    std::string_view transport;
    bool freeze_prototype = false;  // freeze Object.prototype before the page runs
};

// The attribute that marks an element as a window drag region.
inline constexpr std::string_view drag_region_attribute = "data-drag-region";
// What a press (and a double press) on a drag region asks of the window.
inline constexpr std::string_view drag_command = "plugin:window|start_dragging";
inline constexpr std::string_view toggle_maximize_command = "plugin:window|toggle_maximize";

std::string bridge_script(const BridgeScriptOptions& options);

}  // namespace platform
