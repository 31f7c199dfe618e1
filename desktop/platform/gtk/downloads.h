#pragma once
// One web view's downloads on WebKitGTK: the engine's downloads under the
// platform's ids, told to the window's client, and placed or cancelled as
// the platform says.
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "backend.h"

namespace platform::gtk {

// Once per web context: hands each download its web views start to the
// view's Downloads (see attach()); a view with none cancels it.
void handle_downloads(WebKitWebContext* context);

class Downloads {
public:
    explicit Downloads(WebViewClient& client) : client_(client) {}
    // Whatever the engine still holds goes on without us.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Takes the downloads of `view` until this goes.
    void attach(WebKitWebView* view);
    // The engine asks where to save `download`; it waits until it is told.
    void started(WebKitDownload* download, const char* suggested_name);
    void save(DownloadId id, const std::string& path);
    void cancel(DownloadId id);

private:
    static void on_failed(WebKitDownload* download, GError* error, gpointer data);
    static void on_finished(WebKitDownload* download, gpointer data);
    DownloadId id_of(WebKitDownload* download) const;
    void forget(DownloadId id);

    WebViewClient& client_;
    WebKitWebView* view_ = nullptr;
    std::map<DownloadId, WebKitDownload*> engine_;  // a reference of ours each
    DownloadId next_id_ = 1;
};

}  // namespace platform::gtk
