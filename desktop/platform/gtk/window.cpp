/*
 * Builds a top-level GTK window around one web view. open_native_window sizes and places the
 * window, configures the view and attaches navigation and bridge handling, then hands window, view
 * and client to a WebWindow. The WebWindow packs the notice bar above the view, owns the
 * page-event and download helpers, and carries out the client's NativeWindow requests. It lives
 * exactly as long as the GTK window: its destroy handler tells the client and then deletes it.
 */
#include "window.h"

#include <gtk/gtk.h>

#include "asset_requests.h"
#include "bridge.h"
#include "downloads.h"
#include "navigation.h"
#include "notice_bar.h"
#include "page_events.h"
#include "window_place.h"

namespace platform::gtk {
namespace {

// Applied before anything loads, so the first page already runs under these settings.
void apply_web_view_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

// One window: its web view, the notice bar above it, and what the engine
// tells of its page and downloads.
class WebWindow final : public NativeWindow {
public:
    WebWindow(GtkWidget* window, WebKitWebView* view, WebViewClient& client)
        : window_(window),
          view_(view),
          client_(client),
          bar_(GTK_WIDGET(view), [&client](int answer) { client.notice_answered(answer); }),
          events_(view, client),
          downloads_(client) {
        downloads_.attach(view);
        // The bar is packed first without expanding, so it takes only its own height, and the view
        // fills the rest.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(box), bar_.widget(), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        // This signal is what frees the object, so nothing else may delete it.
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroyed), this);
    }

    void load(const std::string& url) override {
        events_.page_coming();
        webkit_web_view_load_uri(view_, url.c_str());
    }

    // The engine keeps the failed address in the history and shows this
    // page in its place.
    void show_own_page(const std::string& html, const std::string& url) override {
        events_.own_page_coming(url);
        webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
    }

    void end_page_process() override { webkit_web_view_terminate_web_process(view_); }
    void save_download(DownloadId id, const std::string& path) override { downloads_.save(id, path); }
    void cancel_download(DownloadId id) override { downloads_.cancel(id); }
    void show_notice(const Notice& notice) override { bar_.show(notice); }
    void hide_notice() override { bar_.hide(); }

    void come_forward() override {
        gtk_window_deiconify(GTK_WINDOW(window_));
        gtk_window_present(GTK_WINDOW(window_));
    }

    void open_folder(const std::string& folder) override {
        // Null when the path cannot be turned into a file URI, a relative one for instance; then
        // nothing opens, and g_free takes null harmlessly.
        gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
        if (uri) gtk_show_uri_on_window(GTK_WINDOW(window_), uri, GDK_CURRENT_TIME, nullptr);
        g_free(uri);
    }

private:
    // The client hears of it while the web view is still there; then this goes.
    static void on_destroyed(GtkWidget*, gpointer data) {
        auto* self = static_cast<WebWindow*>(data);
        self->client_.closed();
        delete self;
    }

    GtkWidget* window_;
    WebKitWebView* view_;
    WebViewClient& client_;
    NoticeBar bar_;
    PageEvents events_;
    Downloads downloads_;
};

}  // namespace

NativeWindow* open_native_window(WebKitWebContext* web_context, const NativeWindowRequest& request,
                                 WebViewClient& client) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
    // GTK sizes are logical pixels: divide by the display's scale, rounding
    // up, so the client area is never smaller than asked for.
    const int scale = gtk_widget_get_scale_factor(window);
    // With client_width 1001 at scale 2: (1001 + 1) / 2 = 501 logical pixels, which is 1002 device
    // pixels.
    gtk_window_set_default_size(GTK_WINDOW(window), (request.client_width + scale - 1) / scale,
                                (request.client_height + scale - 1) / scale);
    if (request.place) restore_place(GTK_WINDOW(window), *request.place);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context));
    apply_web_view_settings(view);
    set_webview_origin(view, request.webview_origin);
    // Attached before WebWindow builds its helpers and before the first load starts.
    attach_navigation_test(view, client);
    attach_bridge(view, request.bridge_script, client);
    auto* opened = new WebWindow(window, view, client);
    report_place(GTK_WINDOW(window), client);

    webkit_web_view_load_uri(view, request.url.c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return opened;
}

}  // namespace platform::gtk
