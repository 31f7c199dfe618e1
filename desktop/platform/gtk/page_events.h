#pragma once
// What WebKitGTK tells of a web view's page, told to the platform: a page
// committed, a load that failed and why, the page's process ended or
// stopped answering, the network back.
#include <webkit2/webkit2.h>

#include <string>

#include "backend.h"

namespace platform::gtk {

class PageEvents {
public:
    // Once per web view, before it loads anything; the client outlives it.
    PageEvents(WebKitWebView* view, WebViewClient& client);
    ~PageEvents();
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    // The platform's own page is on its way for `url`, or a page of the
    // engine's: the commit that comes is told as such.
    void own_page_coming(const std::string& url);
    void page_coming() { own_page_pending_ = false; }

private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data);
    static gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer data);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
    static void on_responsive(WebKitWebView* view, GParamSpec*, gpointer data);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data);

    WebViewClient& client_;
    gulong network_handler_ = 0;
    bool own_page_pending_ = false;
    std::string own_page_url_;
};

}  // namespace platform::gtk
