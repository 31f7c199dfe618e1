// The application's lifetime, the same on every system: the context, the
// bridge, the windows (each with its host) and the set-up step. The backend
// runs the loop and makes the native windows.
#include "platform/app.h"

#include <list>

#include "app/instance_name.h"
#include "app/window_host.h"
#include "backend.h"
#include "assets/webview_origin.h"
#include "bridge/script.h"
#include "texts.h"

namespace platform {
namespace {

// Client area of a new window, in device pixels.
constexpr int default_width = 800;
constexpr int default_height = 600;

}  // namespace

// Kept behind a unique_ptr so that App can be moved while the backend's asset callback and each
// window's close callback keep pointers into this one State.
struct App::State {
    Context context;
    SetupStep setup;
    std::optional<std::string> instance_key;
    AssetOrigin asset_origin;
    std::unique_ptr<BridgeRuntime> bridge;
    std::string bridge_script;
    std::unique_ptr<Backend> backend;
    std::list<WindowHost> windows;  // kept until the end: few, and small
    // Counts windows whose native window opened; a close callback that brings it to zero quits the
    // backend's loop.
    int open_windows = 0;
    // Set inside the loop when the set-up step fails, and read by run() once the loop has
    // returned.
    std::optional<Error> setup_error;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

const Context& App::context() const { return state_->context; }

// The order matters: the asset origin before the backend, whose callback reads it, and the bridge
// before its script, which embeds the bridge's invoke key.
Result<App> Builder::build(Context context) {
    auto state = std::make_unique<App::State>();
    state->context = std::move(context);
    state->setup = std::move(setup_);
    state->instance_key = std::move(instance_key_);
    state->asset_origin = engine_asset_origin(state->context.asset_scheme);

    // The raw State pointer stays valid because State lives on the heap, and backend is declared
    // after context and asset_origin, so it is destroyed before the data its callback reads.
    auto backend = start_backend(state->context, state->asset_origin,
                                 [state = state.get()](std::string_view url, std::string_view origin) {
                                     return answer_asset_request(state->context, state->asset_origin, url, origin);
                                 });
    if (!backend) return fail(backend.error());
    state->backend = std::move(backend).value();

    auto bridge = BridgeRuntime::start(state->context, state->asset_origin);
    if (!bridge) return fail(bridge.error().with_prefix("cannot start the bridge: "));
    state->bridge = std::move(bridge).value();
    // Every window gets this same script, carrying the invoke key each bridge call must present.
    state->bridge_script = bridge_script(BridgeScriptOptions{
        .global_name = state->context.bridge_global_name,
        .invoke_key = state->bridge->settings().invoke_key,
        .transport = engine_bridge_transport(),
        .freeze_prototype = state->context.manifest.security.freeze_prototype,
    });
    return App(std::move(state));
}

Result<Window> App::create_window(NewWindow new_window) {
    State& app = *state_;
    // The host is made before the native window because open_window receives it; std::list keeps
    // this reference valid as later windows are added.
    WindowHost& host = app.windows.emplace_back(
        *app.backend, *app.bridge,
        WindowRules{.label = new_window.label,
                    .first_url = new_window.url.href(),
                    .navigation_test = std::move(new_window.navigation_test),
                    .no_connection_heading = std::move(new_window.no_connection_heading),
                    .asset_base = app.asset_origin.base_url},
        [&app] {
            // Runs when this window closes; the last one to close ends the loop.
            if (--app.open_windows == 0) app.backend->quit();
        });
    auto opened = app.backend->open_window(
        NativeWindowRequest{
            .title = new_window.title,
            .client_width = default_width,
            .client_height = default_height,
            .url = new_window.url.href(),
            .webview_origin = webview_origin(new_window.url),
            .bridge_script = app.bridge_script,
            .place = host.saved_place(),
        },
        host);
    // The host just added is the list's last element, so pop_back removes exactly it.
    if (!opened) {
        app.windows.pop_back();
        return fail(opened.error());
    }
    host.attach(*opened);
    // Counted only once the native window exists, so a failed open never holds the loop alive.
    ++app.open_windows;
    return Window(new_window.label);
}

Result<int> App::run() {
    // With an instance key, a second start either brings the first instance's windows forward and
    // exits with 0, or fails when that instance does not answer.
    if (state_->instance_key) {
        const std::string name =
            instance_name(state_->context.manifest.identity.identifier, *state_->instance_key);
        auto claim = state_->backend->claim_instance(name, [this] {
            for (WindowHost& window : state_->windows) window.come_forward();
        });
        if (claim == InstanceClaim::came_forward) return 0;
        if (claim == InstanceClaim::not_answering)
            return fail(texts::already_running(state_->context.manifest.identity.product_name.value_or("")));
    }
    // The manifest's own windows come first; the set-up step runs once the
    // loop is up.
    for (const WindowSettings& settings : state_->context.manifest.app.windows) {
        // One bad manifest URL stops the start before the loop, with the window's label in the
        // error.
        auto parsed = url::parse(settings.url);
        if (!parsed) return fail("window \"" + settings.label + "\": " + std::string(url::describe(parsed.error())));
        auto window = create_window({.label = settings.label, .url = std::move(parsed).value(), .title = settings.title,
                                     .navigation_test = {}, .no_connection_heading = {}});
        if (!window) return fail(window.error());
    }
    // The set-up step runs once, inside the loop; its failure quits the loop and its error is
    // returned after.
    state_->backend->run([this] {
        if (!state_->setup) return;
        Status status = state_->setup(*this);
        if (status) return;
        // with_prefix is applied twice, so the text reads "Failed to setup app: error encountered
        // during setup hook: " followed by the step's own text.
        state_->setup_error = status.error()
                                  .with_prefix("error encountered during setup hook: ")
                                  .with_prefix("Failed to setup app: ");
        state_->backend->quit();
    });
    if (state_->setup_error) return fail(*state_->setup_error);
    return 0;
}

}  // namespace platform
