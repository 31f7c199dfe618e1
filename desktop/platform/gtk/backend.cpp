// The Linux backend: GTK 3 windows holding WebKitGTK 4.1 web views, one web
// context for all of them.
#include <gtk/gtk.h>

#include <cerrno>

#include "asset_requests.h"
#include "backend.h"
#include "bridge.h"
#include "downloads.h"
#include "data_folder.h"
#include "engine_environment.h"
#include "executable_icon.h"
#include "instance.h"
#include "log_filter.h"
#include "sandbox.h"
#include "system/download_files.h"
#include "window.h"

namespace platform {
namespace {

// The pixels are read as 8-bit RGBA rows of width*4 bytes, with no copy made by the pixbuf;
// without an icon GTK's default stays.
void set_default_window_icon(const std::optional<Icon>& icon) {
    if (!icon) return;
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                  icon->height, icon->width * 4);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

// Holds the asset handler whose address is registered as the scheme's user data, so the backend
// must outlive the web context.
class GtkBackend final : public Backend {
public:
    GtkBackend(WebKitWebContext* web_context, std::string cookie_file, AssetHandler assets)
        : web_context_(web_context), cookie_file_(std::move(cookie_file)), assets_(std::move(assets)) {}

    // ready runs from an idle source, so it runs only once gtk_main's loop is turning; gtk_main
    // then blocks until quit().
    void run(std::function<void()> ready) override {
        ready_ = std::move(ready);
        g_idle_add(
            [](gpointer data) -> gboolean {
                static_cast<GtkBackend*>(data)->ready_();
                return G_SOURCE_REMOVE;
            },
            this);
        gtk_main();
    }

    void quit() override { gtk_main_quit(); }

    // The task lives on the heap, owned by the source: the destroy notify deletes it after its
    // single run, or if the source is removed first.
    void after(std::chrono::milliseconds delay, std::function<void()> task) override {
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    InstanceClaim claim_instance(const std::string& name, std::function<void()> come_forward) override {
        return gtk::claim_instance(name, std::move(come_forward));
    }

    Result<NativeWindow*> open_window(const NativeWindowRequest& request, WebViewClient& client) override {
        // Only the first window starts the network, with its origin; later windows reuse it.
        if (!network_started_) start_network(request.webview_origin);
        return gtk::open_native_window(web_context_, request, client);
    }

    // Through the system's proxy, if it has one, as the engine would go.
    void probe(const std::string& url, std::function<void(bool)> answered) override {
        // The pending connect holds its own reference to the client, so it can be dropped right
        // away. All probes share probes_, so the destructor cancels every pending one.
        GSocketClient* client = g_socket_client_new();
        g_socket_client_set_timeout(client, probe_timeout_seconds);
        g_socket_client_connect_to_uri_async(client, url.c_str(), 443, probes_, on_probed,
                                             new std::function<void(bool)>(std::move(answered)));
        g_object_unref(client);
    }

    DownloadFolder download_folder() override {
        const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        // Falls back to ~/Downloads when the XDG download folder is unset or empty, e.g. home
        // "/home/u" gives "/home/u/Downloads".
        gchar* made = special && *special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", nullptr);
        DownloadFolder folder{made, std::nullopt};
        g_free(made);
        if (g_mkdir_with_parents(folder.path.c_str(), 0755) != 0)
            folder.problem = failure_of(errno, SaveFailure::no_folder);
        return folder;
    }

    // GIO's default handler of the scheme, started without a shell.
    void hand_over(const std::string& url) override {
        g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_handed_over, nullptr);
    }

    std::string profile_folder() override {
        WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web_context_);
        const char* profile = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
        // Empty when no base data folder was named, as when new_web_context fell back to the
        // engine's default.
        return profile ? profile : "";
    }

    ~GtkBackend() override {
        // Pending probes then finish with a cancellation, which on_probed takes as the sign not to
        // call back into this backend.
        g_cancellable_cancel(probes_);
        g_object_unref(probes_);
    }

    const AssetHandler& assets() const { return assets_; }

private:
    // The probe's connection gives up after this long.
    static constexpr guint probe_timeout_seconds = 5;

    static void on_handed_over(GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        // A failed hand-over is only logged; the caller is not told.
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            g_printerr("cannot hand a link to the system: %s\n", error->message);
            g_error_free(error);
        }
    }

    static void on_probed(GObject* client, GAsyncResult* result, gpointer data) {
        // Owned here so the callback is freed on every path, cancelled or not.
        std::unique_ptr<std::function<void(bool)>> answered(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
        // Only reaching the host matters, so the connection is closed at once.
        if (connection) g_object_unref(connection);
        // A cancelled probe's backend is gone.
        const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (gone) return;
        (*answered)(connection != nullptr);
    }

    // The engine's network process takes this process's environment when it
    // starts, which giving the cookie file does: the variables meant for it
    // are set first, once the first window's origin is known.
    void start_network(const std::string& first_origin) {
        gtk::trust_negotiate_only_for(first_origin);
        if (!cookie_file_.empty())
            webkit_cookie_manager_set_persistent_storage(
                webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(web_context_)),
                cookie_file_.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // Set only after the variable and the cookie file, so later windows cannot start it with
        // another origin.
        network_started_ = true;
    }

    WebKitWebContext* web_context_;
    std::string cookie_file_;
    bool network_started_ = false;
    AssetHandler assets_;
    std::function<void()> ready_;
    GCancellable* probes_ = g_cancellable_new();
};

}  // namespace

AssetOrigin engine_asset_origin(std::string_view scheme) { return scheme_asset_origin(scheme); }

std::string_view engine_bridge_transport() { return gtk::bridge_transport(); }

// WebKitGTK's is-web-process-responsive turns true again.
bool engine_tells_answering() { return true; }

// X11 and Wayland name no system-wide window-icon size: the usual 32 pixels.
std::optional<Icon> executable_icon(std::span<const std::uint8_t> ico_file) { return gtk::ico_icon(ico_file, 32); }

Result<std::unique_ptr<Backend>> start_backend(const Context& context, const AssetOrigin& asset_origin,
                                               AssetHandler assets) {
    gtk::drop_log_records();
    gtk::clear_engine_variables();
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open a window: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");

    std::string cookie_file;
    WebKitWebContext* web_context = gtk::new_web_context(context.manifest.identity.identifier, cookie_file);
    gtk::confine_web_processes(web_context);
    auto backend = std::make_unique<GtkBackend>(web_context, std::move(cookie_file), std::move(assets));
    // Registers the backend's own copy of the handler, not the moved-from parameter, so the
    // pointer stays valid as long as the backend.
    gtk::register_asset_scheme(web_context, asset_origin.scheme, backend->assets());
    gtk::handle_downloads(web_context);
    // Set once here, so it applies to each window opened afterwards.
    set_default_window_icon(context.default_window_icon);
    return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace platform
