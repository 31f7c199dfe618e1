// The application's lifetime, the same on every system: the context, the
// bridge, the windows and the set-up step. The backend runs the loop and makes
// the native windows.
#include "platform/app.h"

#include <cstdio>
#include <cstdlib>
#include <list>

#include "backend.h"
#include "platform/assets/webview_origin.h"
#include "platform/bridge/dropped_calls.h"
#include "platform/bridge/script.h"

namespace platform {
namespace {

// Client area of a new window, in device pixels.
constexpr int default_width = 800;
constexpr int default_height = 600;

void write_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

// One window's part of the application: its navigation test and its bridge
// messages. A window holds one web view, labelled like the window. Calls
// dropped for a wrong key cost a counter: at most one line a second.
class WindowHost final : public WebViewClient {
public:
    WindowHost(App::State& app, std::string label, NavigationTest navigation_test)
        : app_(app), label_(std::move(label)), navigation_test_(std::move(navigation_test)) {}

    bool allow_navigation(std::string_view target) override {
        return !navigation_test_ || navigation_test_(target);
    }
    std::optional<BridgeReply> page_message(std::string_view document_url, std::string_view message) override;
    void closed() override;

private:
    void count_dropped(const Dropped& call);
    void tell_overdue();

    App::State& app_;
    std::string label_;
    NavigationTest navigation_test_;
    DroppedCalls dropped_;
    bool telling_ = false;  // a timer will tell the tail of a burst
};

struct App::State {
    Context context;
    SetupStep setup;
    AssetOrigin asset_origin;
    std::unique_ptr<BridgeRuntime> bridge;
    std::string bridge_script;
    std::unique_ptr<Backend> backend;
    std::list<WindowHost> windows;  // kept until the end: few, and small
    int open_windows = 0;
    std::optional<Error> setup_error;
};

std::optional<BridgeReply> WindowHost::page_message(std::string_view document_url, std::string_view message) {
    auto outcome = answer_page_message(*app_.bridge, {document_url, label_, label_}, message);
    if (auto* reply = std::get_if<BridgeReply>(&outcome)) return std::move(*reply);
    count_dropped(std::get<Dropped>(outcome));
    return std::nullopt;
}

void WindowHost::count_dropped(const Dropped& call) {
    if (auto line = dropped_.drop(call.diagnostic)) write_line(*line);
    if (dropped_.waiting() && !telling_) {
        telling_ = true;
        app_.backend->after(std::chrono::milliseconds(250), [this] { tell_overdue(); });
    }
}

void WindowHost::tell_overdue() {
    if (auto line = dropped_.overdue()) write_line(*line);
    if (dropped_.waiting()) app_.backend->after(std::chrono::milliseconds(250), [this] { tell_overdue(); });
    else telling_ = false;
}

void WindowHost::closed() {
    if (--app_.open_windows == 0) app_.backend->quit();
}

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

const Context& App::context() const { return state_->context; }

Result<App> Builder::build(Context context) {
    auto state = std::make_unique<App::State>();
    state->context = std::move(context);
    state->setup = std::move(setup_);
    state->asset_origin = engine_asset_origin(state->context.asset_scheme);

    auto backend = start_backend(state->context, state->asset_origin,
                                 [state = state.get()](std::string_view url, std::string_view origin) {
                                     return answer_asset_request(state->context, state->asset_origin, url, origin);
                                 });
    if (!backend) return fail(backend.error());
    state->backend = std::move(backend).value();

    auto bridge = BridgeRuntime::start(state->context, state->asset_origin);
    if (!bridge) return fail(bridge.error().with_prefix("cannot start the bridge: "));
    state->bridge = std::move(bridge).value();
    state->bridge_script = bridge_script(BridgeScriptOptions{
        .global_name = state->context.bridge_global_name,
        .invoke_key = state->bridge->settings().invoke_key,
        .transport = engine_bridge_transport(),
        .freeze_prototype = state->context.manifest.security.freeze_prototype,
    });
    return App(std::move(state));
}

Result<Window> App::create_window(NewWindow new_window) {
    WindowHost& host = state_->windows.emplace_back(*state_, new_window.label,
                                                    std::move(new_window.navigation_test));
    auto opened = state_->backend->open_window(
        NativeWindowRequest{
            .title = new_window.title,
            .client_width = default_width,
            .client_height = default_height,
            .url = new_window.url.href(),
            .webview_origin = webview_origin(new_window.url),
            .bridge_script = state_->bridge_script,
            .no_connection_heading = std::move(new_window.no_connection_heading),
        },
        host);
    if (!opened) {
        state_->windows.pop_back();
        return fail(opened.error());
    }
    ++state_->open_windows;
    return Window(new_window.label);
}

Error App::run() {
    // The manifest's own windows come first; the set-up step runs once the
    // loop is up.
    for (const WindowSettings& settings : state_->context.manifest.app.windows) {
        auto parsed = url::parse(settings.url);
        if (!parsed) return Error("window \"" + settings.label + "\": " + std::string(url::describe(parsed.error())));
        auto window = create_window({.label = settings.label, .url = std::move(parsed).value(), .title = settings.title,
                                     .navigation_test = {}, .no_connection_heading = {}});
        if (!window) return window.error();
    }
    state_->backend->run([this] {
        if (!state_->setup) return;
        Status status = state_->setup(*this);
        if (status) return;
        state_->setup_error = status.error()
                                  .with_prefix("error encountered during setup hook: ")
                                  .with_prefix("Failed to setup app: ");
        state_->backend->quit();
    });
    if (state_->setup_error) return *state_->setup_error;
    std::exit(0);
}

}  // namespace platform
