#include "downloads.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace platform::gtk {
namespace {

constexpr char view_key[] = "platform-downloads";

// Why the engine stopped a download, or nothing when it was cancelled (by
// the platform, never the user: the engine shows nothing of its own). A
// file it could not write names the system's reason only in its message,
// in the words g_strerror gives both processes.
std::optional<SaveFailure> failure_of(const GError* error) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return std::nullopt;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
        return SaveFailure::connection_lost;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) return SaveFailure::disk_full;
    for (const int full : {ENOSPC, EDQUOT})
        if (error->message && std::strstr(error->message, g_strerror(full))) return SaveFailure::disk_full;
    return SaveFailure::write_failed;
}

// The length the server named for the file, when it names the file's own
// bytes: not for a compressed answer, whose length is the packed one.
std::optional<std::uint64_t> announced_length(WebKitURIResponse* response) {
    if (!response) return std::nullopt;
    const guint64 length = webkit_uri_response_get_content_length(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (length == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)) return std::nullopt;
    return length;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* download, gchar* name, gpointer) {
                         WebKitWebView* view = webkit_download_get_web_view(download);
                         auto* downloads = view ? static_cast<Downloads*>(g_object_get_data(G_OBJECT(view), view_key))
                                                : nullptr;
                         if (!downloads) webkit_download_cancel(download);
                         else downloads->started(download, name);
                         // TRUE without a destination holds the download until it
                         // gets one or is cancelled.
                         return TRUE;
                     }),
                     nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

Downloads::~Downloads() {
    if (view_) g_object_set_data(G_OBJECT(view_), view_key, nullptr);
    while (!engine_.empty()) forget(engine_.begin()->first);
}

void Downloads::attach(WebKitWebView* view) {
    view_ = view;
    g_object_set_data(G_OBJECT(view), view_key, this);
}

void Downloads::started(WebKitDownload* download, const char* suggested_name) {
    const DownloadId id = next_id_++;
    engine_[id] = WEBKIT_DOWNLOAD(g_object_ref(download));
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
    client_.download_started(id, suggested_name ? suggested_name : "");
}

void Downloads::save(DownloadId id, const std::string& path) {
    const auto found = engine_.find(id);
    if (found != engine_.end()) webkit_download_set_destination(found->second, path.c_str());
}

void Downloads::cancel(DownloadId id) {
    const auto found = engine_.find(id);
    if (found == engine_.end()) return;
    WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(found->second));
    forget(id);
    webkit_download_cancel(download);
    g_object_unref(download);
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<Downloads*>(data);
    const std::optional<SaveFailure> why = failure_of(error);
    const DownloadId id = self->id_of(download);
    self->forget(id);
    self->client_.download_failed(id, why);
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<Downloads*>(data);
    const DownloadId id = self->id_of(download);
    const guint64 received = webkit_download_get_received_data_length(download);
    const std::optional<std::uint64_t> announced = announced_length(webkit_download_get_response(download));
    self->forget(id);
    self->client_.download_finished(id, received, announced);
}

DownloadId Downloads::id_of(WebKitDownload* download) const {
    for (const auto& [id, engine] : engine_)
        if (engine == download) return id;
    return 0;
}

// Nothing more of the download comes here.
void Downloads::forget(DownloadId id) {
    const auto found = engine_.find(id);
    if (found == engine_.end()) return;
    g_signal_handlers_disconnect_by_data(found->second, this);
    g_object_unref(found->second);
    engine_.erase(found);
}

}  // namespace platform::gtk
