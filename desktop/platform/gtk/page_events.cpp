#include "page_events.h"

#include <optional>
#include <utility>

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

}  // namespace

PageEvents::PageEvents(WebKitWebView* view, WebViewClient& client) : client_(client) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
    network_handler_ =
        g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), this);
}

PageEvents::~PageEvents() { g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_); }

void PageEvents::own_page_coming(const std::string& url) {
    own_page_pending_ = true;
    own_page_url_ = url;
}

// A commit of the platform's own page is not a page coming back.
void PageEvents::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<PageEvents*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string url = uri ? uri : "";
    if (std::exchange(self->own_page_pending_, false) && url == self->own_page_url_) self->client_.own_page_committed();
    else self->client_.committed(url);
}

// A load that fails on its way to a target the navigation test refuses (one
// the test ignored, or a redirect the engine refuses by itself, to
// javascript: say) shows no error page: the page that was shown stays.
// Redirects to data: and about:blank are the exception: the engine asks
// nothing about them and has already committed an empty document in the
// page's place when this comes.
gboolean PageEvents::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                    gpointer data) {
    auto* self = static_cast<PageEvents*>(data);
    const std::string url = failing_uri ? failing_uri : "";
    if (!self->client_.allow_navigation({url})) return TRUE;
    const auto failure = connection_failure(error);
    if (!failure) return FALSE;
    self->client_.load_failed(url, *failure);
    return TRUE;
}

// Told before load-failed, which then does not come. The certificate is
// never accepted on the user's behalf: the page says it is not trusted.
gboolean PageEvents::on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer data) {
    static_cast<PageEvents*>(data)->client_.load_failed(failing_uri ? failing_uri : "",
                                                        ConnectionFailure::untrusted_certificate);
    return TRUE;
}

void PageEvents::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<PageEvents*>(data)->client_.process_ended();
}

void PageEvents::on_responsive(WebKitWebView* view, GParamSpec*, gpointer data) {
    static_cast<PageEvents*>(data)->client_.responsive(webkit_web_view_get_is_web_process_responsive(view));
}

void PageEvents::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    if (available) static_cast<PageEvents*>(data)->client_.network_back();
}

}  // namespace platform::gtk
