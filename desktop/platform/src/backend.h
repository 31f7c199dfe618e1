#pragma once
// What a windowing system and its web engine give the platform: the whole
// contract of a backend. The rest (the application's lifetime, each window's
// rules in its window host, bridge messages, web-view labels and origins,
// asset answers, page recovery, downloads) is the platform's own generic
// code; a backend tells its engine's events and makes the calls into its
// engine that the rules ask for. A program links one backend, a folder of its
// own chosen by ORVANTA_PLATFORM_BACKEND (gtk/ on Linux, win32/ on Windows).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failures.h"
#include "notice.h"
#include "window_place.h"
#include "platform/assets/answer.h"
#include "platform/assets/asset_origin.h"
#include "bridge/page_message.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/icon.h"

namespace platform {

// The backend's handle for one download of its engine.
using DownloadId = std::uint64_t;

// A page's request to go somewhere, in the top-level document or in a new
// window, as the engine tells it.
struct PageRequest {
    std::string_view target;
    // The user's click or key in the top-level document started it: not a
    // redirect, not a script on its own, not a frame.
    bool by_user = false;
};

// What the platform answers for one web view: its engine's events, told on
// the main thread.
class WebViewClient {
public:
    virtual ~WebViewClient() = default;
    // A navigation of the top-level document; false cancels it and the page
    // that was shown stays.
    virtual bool allow_navigation(const PageRequest& request) = 0;
    // The page asked for a new window (a link to one, or a script's
    // window.open); the engine opens none.
    virtual void new_window_requested(const PageRequest& request) = 0;
    // A message of the bridge script in the top-level document at
    // `document_url` (the engine's word). The reply goes back to the call that
    // sent it; nothing means the call gets no answer.
    virtual std::optional<BridgeReply> page_message(std::string_view document_url,
                                                    std::string_view message) = 0;

    // A page is on show at `url`: one the engine loaded, not the platform's
    // own page, which is told by own_page_committed().
    virtual void committed(std::string_view url) = 0;
    virtual void own_page_committed() = 0;
    // The top-level page at `url`, which the navigation test admitted, could
    // not be reached. Loads that failed for anything but the server (another
    // load, a policy, a download) are not told.
    virtual void load_failed(std::string_view url, ConnectionFailure failure) = 0;
    // The page's process is gone (a crash, a kill, or end_page_process()).
    virtual void process_ended() = 0;
    // Whether the page's process answers. An engine that never says it does
    // again (engine_tells_answering() false) says it does not, every few
    // seconds, while so.
    virtual void responsive(bool answers) = 0;
    // The system says the network is up again.
    virtual void network_back() = 0;

    // The engine has a download of the page, named as the server suggests,
    // and holds it until it is told to save or cancel it.
    virtual void download_started(DownloadId id, std::string_view suggested_name) = 0;
    // The engine wrote `received` bytes, of `announced` when the server named
    // the file's own length.
    virtual void download_finished(DownloadId id, std::uint64_t received,
                                   std::optional<std::uint64_t> announced) = 0;
    // The engine stopped the download: for `why`, or, with nothing, because
    // it was cancelled.
    virtual void download_failed(DownloadId id, std::optional<SaveFailure> why) = 0;

    // The user pressed a button of the notice on show (Notice::closed for its
    // close button).
    virtual void notice_answered(int answer) = 0;
    // The window was moved, sized, maximised or restored: where it is now.
    virtual void placed(const WindowPlace& place) = 0;
    // The window is closing: what is asked of it during this call is still
    // done; after it, the window is gone.
    virtual void closed() = 0;
};

struct NativeWindowRequest {
    std::string title;
    int client_width = 0;  // device pixels
    int client_height = 0;
    std::string url;             // opened as an external page
    std::string webview_origin;  // what its asset answers name as the allowed origin
    std::string bridge_script;   // runs at the start of every top-level document
    // Where the window was last time: taken where it still fits a connected
    // monitor, its position where the window system lets a program place
    // its window; the client size above otherwise.
    std::optional<WindowPlace> place;
};

// What the platform's rules ask of one window and its web view; the
// backend's, valid until its client hears closed().
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    // Opens `url` as a page, a top-level navigation the engine starts (the
    // navigation test is asked, as for any other).
    virtual void load(const std::string& url) = 0;
    // Shows `html`, the platform's own page, in place of `url`, which failed.
    virtual void show_own_page(const std::string& html, const std::string& url) = 0;
    // Ends the page's process; the client then hears process_ended().
    virtual void end_page_process() = 0;
    // The engine saves the download into the file at `path`, a new one.
    virtual void save_download(DownloadId id, const std::string& path) = 0;
    // The engine drops the download; nothing more is told of it.
    virtual void cancel_download(DownloadId id) = 0;
    // Shows `notice` above the page, in place of any other, or hides it. A
    // hidden notice gives the keys back to the page.
    virtual void show_notice(const Notice& notice) = 0;
    virtual void hide_notice() = 0;
    // Opens `folder` in the system's file manager.
    virtual void open_folder(const std::string& folder) = 0;
    // Brings the window to the front: unminimised, raised and focused, where
    // the system lets it.
    virtual void come_forward() = 0;
};

// Builds the answer to a request of the asset origin; called on the backend's
// worker threads.
using AssetHandler = std::function<AssetAnswer(std::string_view request_url, std::string_view webview_origin)>;

// Whether this process is the one instance of its name in the user's session.
enum class InstanceClaim {
    ours,           // it is: the name is held until the process ends
    came_forward,   // another holds it and brought its windows to the front
    not_answering,  // another holds it and did not answer in time
};

// The user's download folder, made when missing.
struct DownloadFolder {
    std::string path;                    // named even when it cannot be used
    std::optional<SaveFailure> problem;  // why nothing can be saved there
};

class Backend {
public:
    virtual ~Backend() = default;
    // Runs the event loop on the calling (main) thread and calls `ready` once
    // when it is up. Returns after quit().
    virtual void run(std::function<void()> ready) = 0;
    virtual void quit() = 0;
    // Claims `name` (letters, digits, '.', '_') in the user's session. While
    // held, another process's claim of it calls `come_forward` on the main
    // thread. Where the session has no way to share a name, every claim is
    // ours.
    virtual InstanceClaim claim_instance(const std::string& name, std::function<void()> come_forward) = 0;
    // Calls `task` on the main thread after `delay`, from the loop.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // A native window holding one web view, shown and focused, loading the
    // request's URL. The client outlives the window.
    virtual Result<NativeWindow*> open_window(const NativeWindowRequest& request, WebViewClient& client) = 0;
    // Opens a connection to the server of `url`, sends nothing, and calls
    // `answered` on the main thread with whether the server accepted it
    // (through the system's proxy where there is one).
    virtual void probe(const std::string& url, std::function<void(bool accepted)> answered) = 0;
    // Where downloads go.
    virtual DownloadFolder download_folder() = 0;
    // Gives `url` to the system's default handler of its scheme: the user's
    // own browser or mail program.
    virtual void hand_over(const std::string& url) = 0;
    // The web views' profile folder, private to the user (empty when there
    // is none): downloads are written inside it first, and windows keep
    // their place there.
    virtual std::string profile_folder() = 0;
};

// Each backend defines these, in its backend.cpp.

// The form under which this engine's web views reach a private scheme.
AssetOrigin engine_asset_origin(std::string_view scheme);

// The bridge script's transport on this engine (see BridgeScriptOptions).
std::string_view engine_bridge_transport();

// Whether the engine says when a page's process answers again.
bool engine_tells_answering();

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
