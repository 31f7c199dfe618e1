#include "recovery.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/recovery/page_recovery.h"

namespace platform::gtk {
namespace {

// Which reason an engine error gives, or nothing for a load that did not
// fail for want of the server: cancelled for another load, refused by a
// policy, turned into a download. A silent server's load ends with GIO's
// own cancellation when the network layer gives up on it. A certificate the
// engine refuses comes through load-failed-with-tls-errors instead.
std::optional<ConnectionFailure> connection_failure(const GError* error) {
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED
                   ? std::optional(ConnectionFailure::no_connection)
                   : std::nullopt;
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        error->domain == WEBKIT_PLUGIN_ERROR)
        return std::nullopt;
    // Only a certificate the engine refused is one; a handshake cut short or
    // a server that does not speak TLS is a connection that failed.
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) return ConnectionFailure::untrusted_certificate;
    if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
        return ConnectionFailure::unknown_name;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return ConnectionFailure::no_answer;
    return ConnectionFailure::no_connection;
}

// One web view's recovery: the view it works on, the bar, and the rule.
class ViewRecovery final : public RecoveryView {
public:
    ViewRecovery(WebKitWebView* view, const NativeWindowRequest& request, WebViewClient& client)
        : view_(view),
          recovery_(*this, request.url, [&client](std::string_view target) { return client.allow_navigation(target); },
                    request.no_connection_heading) {
        bar_ = gtk_info_bar_new();
        gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_WARNING);
        message_ = gtk_label_new("");
        gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
        gtk_label_set_xalign(GTK_LABEL(message_), 0);
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), message_);
        gtk_widget_show(message_);
        gtk_widget_set_no_show_all(bar_, TRUE);
    }

    ~ViewRecovery() override {
        g_cancellable_cancel(probes_);
        g_object_unref(probes_);
        if (wake_) g_source_remove(wake_);
        if (network_handler_) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    }

    GtkWidget* bar() const { return bar_; }
    PageRecovery& recovery() { return recovery_; }
    void watch_network(gulong handler) { network_handler_ = handler; }

    // A commit of the platform's own page is not a page coming back.
    void on_committed() {
        const char* uri = webkit_web_view_get_uri(view_);
        const std::string url = uri ? uri : "";
        if (std::exchange(own_page_pending_, false) && url == own_page_url_) return;
        recovery_.committed(url);
    }

    void load(const std::string& url) override {
        own_page_pending_ = false;
        webkit_web_view_load_uri(view_, url.c_str());
    }

    // The engine keeps the failed address in the history and shows this
    // page in its place.
    void show_page(const std::string& html, const std::string& url) override {
        own_page_pending_ = true;
        own_page_url_ = url;
        webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
    }

    void end_page_process() override { webkit_web_view_terminate_web_process(view_); }

    void show_notice(const RecoveryNotice& notice) override {
        gtk_label_set_text(GTK_LABEL(message_), std::string(notice.text).c_str());
        for (GtkWidget* button : buttons_)
            if (button) gtk_widget_hide(button);
        for (const RecoveryNotice::Button& button : notice.buttons) {
            GtkWidget*& widget = buttons_[static_cast<std::size_t>(button.choice)];
            if (!widget) widget = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "", static_cast<int>(button.choice));
            gtk_button_set_label(GTK_BUTTON(widget), std::string(button.label).c_str());
            gtk_widget_show(widget);
        }
        gtk_widget_show(bar_);
    }

    // Keys go to the page again when the bar that had them hides: a page
    // that stops answering again is noticed on a key press.
    void hide_notice() override {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(bar_)));
        const bool had_focus = focus && gtk_widget_is_ancestor(focus, bar_);
        gtk_widget_hide(bar_);
        if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

    void wake_after(std::chrono::milliseconds delay) override {
        if (wake_) g_source_remove(wake_);
        wake_ = g_timeout_add(static_cast<guint>(delay.count()), on_wake, this);
    }

    // Through the system's proxy, if it has one, as the engine would go.
    void probe(const std::string& url) override {
        if (std::exchange(probing_, true)) return;  // one at a time, however slowly it fails
        GSocketClient* client = g_socket_client_new();
        g_socket_client_set_timeout(client, PageRecovery::probe_every.count());
        g_socket_client_connect_to_uri_async(client, url.c_str(), 443, probes_, on_probed, this);
        g_object_unref(client);
    }

private:
    static void on_probed(GObject* client, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
        if (connection) g_object_unref(connection);
        // A cancelled probe's view is gone.
        const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (gone) return;
        auto* self = static_cast<ViewRecovery*>(data);
        self->probing_ = false;
        self->recovery_.probed(connection != nullptr);
    }

    static gboolean on_wake(gpointer data) {
        auto* self = static_cast<ViewRecovery*>(data);
        self->wake_ = 0;
        self->recovery_.wake();
        return G_SOURCE_REMOVE;
    }

    WebKitWebView* view_;
    PageRecovery recovery_;
    GtkWidget* bar_;
    GtkWidget* message_;
    std::array<GtkWidget*, 3> buttons_{};  // one per RecoveryChoice, made when first shown
    guint wake_ = 0;
    GCancellable* probes_ = g_cancellable_new();
    bool probing_ = false;
    gulong network_handler_ = 0;
    bool own_page_pending_ = false;
    std::string own_page_url_;
};

ViewRecovery& of(gpointer data) { return *static_cast<ViewRecovery*>(data); }

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    of(data).recovery().process_ended();
}

void on_responsive(WebKitWebView* view, GParamSpec*, gpointer data) {
    of(data).recovery().responsive(webkit_web_view_get_is_web_process_responsive(view));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) of(data).on_committed();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    auto failure = connection_failure(error);
    if (!failure) return FALSE;
    of(data).recovery().load_failed(failing_uri ? failing_uri : "", *failure);
    return TRUE;
}

// Told before load-failed, which then does not come. The certificate is
// never accepted on the user's behalf: the page says it is not trusted.
gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    of(data).recovery().load_failed(failing_uri ? failing_uri : "", ConnectionFailure::untrusted_certificate);
    return TRUE;
}

void on_response(GtkInfoBar*, gint response, gpointer data) {
    of(data).recovery().chosen(static_cast<RecoveryChoice>(response));
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    if (available) of(data).recovery().network_back();
}

}  // namespace

GtkWidget* attach_recovery(WebKitWebView* view, GtkWidget* content, const NativeWindowRequest& request,
                           WebViewClient& client) {
    auto* recovery = new ViewRecovery(view, request, client);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), recovery);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), recovery);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), recovery);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), recovery);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), recovery);
    g_signal_connect(recovery->bar(), "response", G_CALLBACK(on_response), recovery);
    recovery->watch_network(
        g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), recovery));
    g_object_set_data_full(G_OBJECT(view), "platform-recovery", recovery,
                           [](gpointer data) { delete static_cast<ViewRecovery*>(data); });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), recovery->bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    return box;
}

}  // namespace platform::gtk
