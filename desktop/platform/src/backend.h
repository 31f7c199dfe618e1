#pragma once
// What a windowing system and its web engine give the platform: the whole
// contract of a backend. The rest (the application's lifetime, bridge
// messages, web-view labels and origins, asset answers) is the platform's own
// generic code; a backend only makes calls into its engine. A program links
// one backend, a folder of its own chosen by ORVANTA_PLATFORM_BACKEND (gtk/ on
// Linux, win32/ on Windows).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/assets/answer.h"
#include "platform/assets/asset_origin.h"
#include "platform/bridge/page_message.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/icon.h"

namespace platform {

// What the platform answers for one web view; called on the main thread.
class WebViewClient {
public:
    virtual ~WebViewClient() = default;
    // A navigation of the top-level document; false cancels it and the page
    // that was shown stays.
    virtual bool allow_navigation(std::string_view target) = 0;
    // A message of the bridge script in the top-level document at
    // `document_url` (the engine's word). The reply goes back to the call that
    // sent it; nothing means the call gets no answer.
    virtual std::optional<BridgeReply> page_message(std::string_view document_url,
                                                    std::string_view message) = 0;
    // The window is gone; the backend holds nothing of it any more.
    virtual void closed() = 0;
};

struct NativeWindowRequest {
    std::string title;
    int client_width = 0;  // device pixels
    int client_height = 0;
    std::string url;             // opened as an external page
    std::string webview_origin;  // what its asset answers name as the allowed origin
    std::string bridge_script;   // runs at the start of every top-level document
    // Heads the platform's own page shown in place of a page that cannot be
    // reached (see platform/recovery/page_recovery.h).
    std::string no_connection_heading;
};

// Builds the answer to a request of the asset origin; called on the backend's
// worker threads.
using AssetHandler = std::function<AssetAnswer(std::string_view request_url, std::string_view webview_origin)>;

class Backend {
public:
    virtual ~Backend() = default;
    // Runs the event loop on the calling (main) thread and calls `ready` once
    // when it is up. Returns after quit().
    virtual void run(std::function<void()> ready) = 0;
    virtual void quit() = 0;
    // Calls `task` on the main thread after `delay`, from the loop.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // A native window holding one web view, shown and focused. The client
    // outlives the window.
    virtual Status open_window(const NativeWindowRequest& request, WebViewClient& client) = 0;
};

// Each backend defines these, in its backend.cpp.

// The form under which this engine's web views reach a private scheme.
AssetOrigin engine_asset_origin(std::string_view scheme);

// The bridge script's transport on this engine (see BridgeScriptOptions).
std::string_view engine_bridge_transport();

// The executable's own icon as RGBA at this system's window-icon size, from
// `ico_file` (the ICO file the executable was built with) or from the icon
// resource made of it; nothing when there is none.
std::optional<Icon> executable_icon(std::span<const std::uint8_t> ico_file);

// Starts the windowing system for an application: the web views' data folder
// named by the identifier, the default window icon, and the asset origin
// answered through `assets`. The context outlives the backend.
Result<std::unique_ptr<Backend>> start_backend(const Context& context, const AssetOrigin& asset_origin,
                                               AssetHandler assets);

}  // namespace platform
