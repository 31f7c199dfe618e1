#pragma once
// What the GTK backend keeps for a running application.
#include <optional>

#include <webkit2/webkit2.h>

#include "platform/app.h"
#include "platform/bridge/runtime.h"

namespace platform {

// Where each web view keeps its origin (a char*), worked out when it is
// made; asset answers name it in Access-Control-Allow-Origin.
inline constexpr char webview_origin_key[] = "platform-webview-origin";

struct App::State {
    Context context;
    SetupStep setup;
    // One web context for every web view: one data folder, one asset scheme.
    WebKitWebContext* web_context = nullptr;
    // Judges the bridge calls of every web view; outlives them all.
    std::unique_ptr<BridgeRuntime> bridge;
    int open_windows = 0;
    std::optional<Error> setup_error;
};

}  // namespace platform
