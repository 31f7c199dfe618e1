#include "downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/download_name.h"

namespace platform::gtk {
namespace {

constexpr char page_key[] = "platform-downloads";
// Past this many numbered names the folder is taken as unusable.
constexpr int most_numbers = 1000;

struct Waiting {
    WebKitDownload* download;  // a reference of ours
    std::string name;          // already made safe
};

// The downloads of the page a web view shows.
struct PageDownloads {
    GtkWidget* bar;
    GtkWidget* message;
    GtkWidget* allow;
    GtkWidget* deny;
    bool had_download = false;     // the page's one free download is used
    std::deque<Waiting> waiting;   // asked about one at a time, front first

    void cancel_waiting() {
        for (Waiting& w : waiting) {
            webkit_download_cancel(w.download);
            g_object_unref(w.download);
        }
        waiting.clear();
    }
};

PageDownloads* page_of(WebKitWebView* view) {
    return view ? static_cast<PageDownloads*>(g_object_get_data(G_OBJECT(view), page_key)) : nullptr;
}

// The user's download folder, made when missing; empty when it cannot be.
std::string download_folder() {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    gchar* folder = special && *special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    std::string result = g_mkdir_with_parents(folder, 0755) == 0 ? folder : "";
    g_free(folder);
    return result;
}

// Gives the download a name that no file in the folder has. The name is
// taken by creating the file exclusively, so nothing that appears meanwhile
// is overwritten; the engine then fills that empty file. Where no name can
// be had the download is cancelled, never written elsewhere.
void place(WebKitDownload* download, const std::string& name) {
    const std::string folder = download_folder();
    for (int number = 0; !folder.empty() && number <= most_numbers; ++number) {
        gchar* path = g_build_filename(folder.c_str(), numbered_name(name, number).c_str(), nullptr);
        const int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file >= 0) {
            close(file);
            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, path);
            g_free(path);
            return;
        }
        g_free(path);
        if (errno != EEXIST) break;
    }
    webkit_download_cancel(download);
}

void tell(PageDownloads& page, const std::string& text, bool asking) {
    gtk_label_set_text(GTK_LABEL(page.message), text.c_str());
    gtk_widget_set_visible(page.allow, asking);
    gtk_widget_set_visible(page.deny, asking);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(page.bar), !asking);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(page.bar), asking ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO);
    gtk_widget_show(page.bar);
}

void ask_next(PageDownloads& page) {
    if (page.waiting.empty()) {
        gtk_widget_hide(page.bar);
        return;
    }
    tell(page, "This page wants to download another file: \u201c" + page.waiting.front().name + "\u201d.", true);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    PageDownloads* page = page_of(webkit_download_get_web_view(download));
    if (!page) {
        webkit_download_cancel(download);
        return TRUE;
    }
    std::string name = safe_download_name(suggested ? suggested : "");
    if (!page->had_download) {
        page->had_download = true;
        place(download, name);
        return TRUE;
    }
    // Returning TRUE without a destination holds the download until it gets
    // one or is cancelled: nothing reaches the disk before the user's yes.
    page->waiting.push_back({WEBKIT_DOWNLOAD(g_object_ref(download)), std::move(name)});
    if (page->waiting.size() == 1) ask_next(*page);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    g_object_set_data(G_OBJECT(download), "platform-download-failed", GINT_TO_POINTER(1));
}

// "finished" follows "failed" too; only a download that did not fail is told.
void on_finished(WebKitDownload* download, gpointer) {
    if (g_object_get_data(G_OBJECT(download), "platform-download-failed")) return;
    PageDownloads* page = page_of(webkit_download_get_web_view(download));
    const char* destination = webkit_download_get_destination(download);
    if (!page || !destination || !page->waiting.empty()) return;  // a question stays on show
    gchar* name = g_path_get_basename(destination);
    gchar* folder = g_path_get_dirname(destination);
    tell(*page, std::string("Saved \u201c") + name + "\u201d in " + folder + ".", false);
    g_free(name);
    g_free(folder);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

void on_response(GtkInfoBar* bar, gint response, gpointer view) {
    PageDownloads* page = page_of(WEBKIT_WEB_VIEW(view));
    if (!page) return;
    if (response != GTK_RESPONSE_ACCEPT && response != GTK_RESPONSE_REJECT) {
        gtk_widget_hide(GTK_WIDGET(bar));
        return;
    }
    if (page->waiting.empty()) return;
    Waiting answered = std::move(page->waiting.front());
    page->waiting.pop_front();
    if (response == GTK_RESPONSE_ACCEPT) place(answered.download, answered.name);
    else webkit_download_cancel(answered.download);
    g_object_unref(answered.download);
    ask_next(*page);
}

// A new page starts afresh: its first download is free, and what the old
// page still waited for is cancelled.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    PageDownloads* page = page_of(view);
    const bool was_asking = !page->waiting.empty();
    page->had_download = false;
    page->cancel_waiting();
    if (was_asking) gtk_widget_hide(page->bar);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

GtkWidget* add_download_bar(WebKitWebView* view) {
    auto* page = new PageDownloads{};
    page->bar = gtk_info_bar_new();
    page->message = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(page->message), TRUE);
    gtk_label_set_xalign(GTK_LABEL(page->message), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(page->bar))), page->message);
    page->allow = gtk_info_bar_add_button(GTK_INFO_BAR(page->bar), "Allow", GTK_RESPONSE_ACCEPT);
    page->deny = gtk_info_bar_add_button(GTK_INFO_BAR(page->bar), "Don\u2019t allow", GTK_RESPONSE_REJECT);
    gtk_widget_set_no_show_all(page->bar, TRUE);
    gtk_widget_show(page->message);
    g_signal_connect(page->bar, "response", G_CALLBACK(on_response), view);

    g_object_set_data_full(G_OBJECT(view), page_key, page, [](gpointer data) {
        auto* page = static_cast<PageDownloads*>(data);
        page->cancel_waiting();
        delete page;
    });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), page->bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    return box;
}

}  // namespace platform::gtk
