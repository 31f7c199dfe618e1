#include "app_state.h"

#include <cstdlib>

#include <gtk/gtk.h>

#include "asset_scheme.h"
#include "downloads.h"
#include "log_filter.h"

namespace platform {
namespace {

// The web view's profile lives in a folder named after the application's
// identifier inside the user's data folder (and cache folder). Where no
// folder can be named the engine keeps its own default, silently.
WebKitWebContext* new_web_context(const Manifest& manifest) {
    const std::string& identifier = manifest.identity.identifier;
    const char* data_home = g_get_user_data_dir();
    const char* cache_home = g_get_user_cache_dir();
    if (identifier.empty() || !data_home || !*data_home || !cache_home || !*cache_home)
        return webkit_web_context_new();
    gchar* data = g_build_filename(data_home, identifier.c_str(), nullptr);
    gchar* cache = g_build_filename(cache_home, identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    // Cookies too: the engine keeps them in memory unless given a file, and
    // a session would then end with every window.
    gchar* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(data);
    g_free(cache);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

void set_default_window_icon(const std::optional<Icon>& icon) {
    if (!icon) return;
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                  icon->height, icon->width * 4);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

}  // namespace

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

const Context& App::context() const { return state_->context; }

Result<App> Builder::build(Context context) {
    gtk::drop_log_records();
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open a window: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");

    auto bridge = BridgeRuntime::start(context);
    if (!bridge) return fail(bridge.error().with_prefix("cannot start the bridge: "));

    auto state = std::make_unique<App::State>();
    state->context = std::move(context);
    state->bridge = std::move(bridge).value();
    state->setup = std::move(setup_);
    state->web_context = new_web_context(state->context.manifest);
    gtk::register_asset_scheme(state->web_context, state->context);
    gtk::handle_downloads(state->web_context);
    set_default_window_icon(state->context.default_window_icon);
    return App(std::move(state));
}

Error App::run() {
    // The set-up step runs once the loop is up; the manifest's own windows
    // come first.
    for (const WindowSettings& settings : state_->context.manifest.app.windows) {
        auto parsed = url::parse(settings.url);
        if (!parsed) return Error("window \"" + settings.label + "\": " + std::string(url::describe(parsed.error())));
        auto window = create_window({settings.label, std::move(parsed).value(), settings.title, {}});
        if (!window) return window.error();
    }
    if (state_->setup) {
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* app = static_cast<App*>(data);
                Status status = app->state_->setup(*app);
                if (!status) {
                    app->state_->setup_error = status.error()
                                                   .with_prefix("error encountered during setup hook: ")
                                                   .with_prefix("Failed to setup app: ");
                    gtk_main_quit();
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }
    gtk_main();
    if (state_->setup_error) return *state_->setup_error;
    std::exit(0);
}

}  // namespace platform
