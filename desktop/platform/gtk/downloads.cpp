#include "downloads.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/downloads/download_files.h"
#include "platform/downloads/page_downloads.h"

namespace platform::gtk {
namespace {

constexpr char page_key[] = "platform-downloads";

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

GtkMessageType message_type(DownloadNotice::Kind kind) {
    switch (kind) {
    case DownloadNotice::Kind::question:
        return GTK_MESSAGE_QUESTION;
    case DownloadNotice::Kind::failure:
        return GTK_MESSAGE_ERROR;
    case DownloadNotice::Kind::saved:
        break;
    }
    return GTK_MESSAGE_INFO;
}

// One web view's downloads: the engine's downloads under the platform's
// ids, and the bar above the page.
class ViewDownloads final : public DownloadView {
public:
    ViewDownloads(WebKitWebView* view, std::unique_ptr<DownloadFiles> files)
        : view_(view), files_(std::move(files)) {
        bar_ = gtk_info_bar_new();
        GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        text_ = gtk_label_new("");
        reason_ = gtk_label_new("");
        for (GtkWidget* label : {text_, reason_}) {
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_box_pack_start(GTK_BOX(lines), label, FALSE, FALSE, 0);
        }
        gtk_widget_show(text_);
        gtk_widget_set_no_show_all(reason_, TRUE);
        gtk_widget_show(lines);
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), lines);
        gtk_widget_set_no_show_all(bar_, TRUE);
    }

    ~ViewDownloads() override { downloads_.closed(); }

    GtkWidget* bar() const { return bar_; }
    PageDownloads& downloads() { return downloads_; }

    // The engine asks where to save `download`; it waits until it is told.
    void started(WebKitDownload* download, const char* suggested_name) {
        const DownloadId id = next_id_++;
        engine_[id] = WEBKIT_DOWNLOAD(g_object_ref(download));
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
        downloads_.started(id, suggested_name ? suggested_name : "");
    }

    DownloadFolder download_folder() override {
        const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        gchar* made = special && *special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", nullptr);
        DownloadFolder folder{made, std::nullopt};
        g_free(made);
        if (g_mkdir_with_parents(folder.path.c_str(), 0755) != 0)
            folder.problem = failure_of(errno, SaveFailure::no_folder);
        return folder;
    }

    void save(DownloadId id, const std::string& path) override {
        webkit_download_set_destination(engine_.at(id), path.c_str());
    }

    void cancel(DownloadId id) override {
        WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(engine_.at(id)));
        forget(id);
        webkit_download_cancel(download);
        g_object_unref(download);
    }

    void open_folder(const std::string& folder) override {
        gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
        if (uri) gtk_show_uri_on_window(GTK_WINDOW(gtk_widget_get_toplevel(bar_)), uri, GDK_CURRENT_TIME, nullptr);
        g_free(uri);
    }

    void show_notice(const DownloadNotice& notice) override {
        gtk_label_set_text(GTK_LABEL(text_), notice.text.c_str());
        gtk_label_set_text(GTK_LABEL(reason_), notice.reason.c_str());
        gtk_widget_set_visible(reason_, !notice.reason.empty());
        for (GtkWidget* button : buttons_)
            if (button) gtk_widget_hide(button);
        for (const DownloadNotice::Button& button : notice.buttons) {
            GtkWidget*& widget = buttons_[static_cast<std::size_t>(button.choice)];
            if (!widget) widget = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "", static_cast<int>(button.choice));
            gtk_button_set_label(GTK_BUTTON(widget), std::string(button.label).c_str());
            gtk_widget_show(widget);
        }
        gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), notice.can_dismiss());
        gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), message_type(notice.kind));
        gtk_widget_show(bar_);
    }

    // Keys go to the page again when the bar that had them hides: a page
    // that stops answering is noticed on a key press.
    void hide_notice() override {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(bar_)));
        const bool had_focus = focus && gtk_widget_is_ancestor(focus, bar_);
        gtk_widget_hide(bar_);
        if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

private:
    static void on_failed(WebKitDownload* download, GError* error, gpointer data) {
        auto* self = static_cast<ViewDownloads*>(data);
        const std::optional<SaveFailure> why = failure_of(error);
        const DownloadId id = self->id_of(download);
        self->forget(id);
        self->downloads_.failed(id, why);
    }

    static void on_finished(WebKitDownload* download, gpointer data) {
        auto* self = static_cast<ViewDownloads*>(data);
        const DownloadId id = self->id_of(download);
        const guint64 received = webkit_download_get_received_data_length(download);
        const std::optional<std::uint64_t> announced = announced_length(webkit_download_get_response(download));
        self->forget(id);
        self->downloads_.finished(id, received, announced);
    }

    // The length the server named for the file, when it names the file's
    // own bytes: not for a compressed answer, whose length is the packed one.
    static std::optional<std::uint64_t> announced_length(WebKitURIResponse* response) {
        if (!response) return std::nullopt;
        const guint64 length = webkit_uri_response_get_content_length(response);
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
        if (length == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)) return std::nullopt;
        return length;
    }

    DownloadId id_of(WebKitDownload* download) const {
        for (const auto& [id, engine] : engine_)
            if (engine == download) return id;
        return 0;
    }

    // Nothing more of the download comes to this view.
    void forget(DownloadId id) {
        const auto found = engine_.find(id);
        if (found == engine_.end()) return;
        g_signal_handlers_disconnect_by_data(found->second, this);
        g_object_unref(found->second);
        engine_.erase(found);
    }

    WebKitWebView* view_;
    std::unique_ptr<DownloadFiles> files_;
    GtkWidget* bar_;
    GtkWidget* text_;
    GtkWidget* reason_;
    std::array<GtkWidget*, 4> buttons_{};  // one per DownloadChoice, made when first shown
    std::map<DownloadId, WebKitDownload*> engine_;  // a reference of ours each
    DownloadId next_id_ = 1;
    PageDownloads downloads_{*this, *files_};
};

// Downloads are written inside the web views' private profile first.
std::string staging_folder(WebKitWebView* view) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    const char* profile = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
    gchar* folder = g_build_filename(profile ? profile : g_get_user_cache_dir(), "downloads", nullptr);
    std::string staging = folder;
    g_free(folder);
    return staging;
}

ViewDownloads* of(WebKitWebView* view) {
    return view ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), page_key)) : nullptr;
}

// Returning TRUE without a destination holds the download until it gets one
// or is cancelled.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    ViewDownloads* downloads = of(webkit_download_get_web_view(download));
    if (downloads) downloads->started(download, suggested_name);
    else webkit_download_cancel(download);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

void on_response(GtkInfoBar*, gint response, gpointer data) {
    auto* downloads = static_cast<ViewDownloads*>(data);
    // The close button's answer, like every other of GTK's own, is negative.
    downloads->downloads().chosen(response < 0 ? DownloadChoice::dismiss : static_cast<DownloadChoice>(response));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<ViewDownloads*>(data)->downloads().page_changed();
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

GtkWidget* add_download_bar(WebKitWebView* view) {
    auto* downloads = new ViewDownloads(view, system_download_files(staging_folder(view)));
    g_signal_connect(downloads->bar(), "response", G_CALLBACK(on_response), downloads);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), downloads);
    g_object_set_data_full(G_OBJECT(view), page_key, downloads,
                           [](gpointer data) { delete static_cast<ViewDownloads*>(data); });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), downloads->bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    return box;
}

}  // namespace platform::gtk
