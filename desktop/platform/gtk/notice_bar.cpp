/*
 * Builds a GTK info bar holding two wrapping, left-aligned labels and buttons made on demand, and
 * draws the platform's Notice on it. show fills the labels, hides every button made so far, then
 * reuses or adds one button per answer and sets the close button and message type. hide gives the
 * keys back to the page if the bar held them. Presses reach the answered callback through the
 * bar's response signal. The bar stays hidden after construction until show is called.
 */
#include "notice_bar.h"

#include <utility>

namespace platform::gtk {
namespace {

// Information, and any value not listed, falls through to the info type.
GtkMessageType message_type(Notice::Kind kind) {
    switch (kind) {
    case Notice::Kind::question:
        return GTK_MESSAGE_QUESTION;
    case Notice::Kind::warning:
        return GTK_MESSAGE_WARNING;
    case Notice::Kind::failure:
        return GTK_MESSAGE_ERROR;
    case Notice::Kind::information:
        break;
    }
    return GTK_MESSAGE_INFO;
}

}  // namespace

NoticeBar::NoticeBar(GtkWidget* page, std::function<void(int)> answered)
    : page_(page), answered_(std::move(answered)) {
    bar_ = gtk_info_bar_new();
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    text_ = gtk_label_new("");
    detail_ = gtk_label_new("");
    for (GtkWidget* label : {text_, detail_}) {
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_pack_start(GTK_BOX(lines), label, FALSE, FALSE, 0);
    }
    gtk_widget_show(text_);
    // no_show_all keeps a parent's show_all from revealing the empty second line or the bar
    // itself; each is shown only by an explicit call.
    gtk_widget_set_no_show_all(detail_, TRUE);
    gtk_widget_show(lines);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), lines);
    gtk_widget_set_no_show_all(bar_, TRUE);
    g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
}

void NoticeBar::show(const Notice& notice) {
    gtk_label_set_text(GTK_LABEL(text_), notice.text.c_str());
    gtk_label_set_text(GTK_LABEL(detail_), notice.detail.c_str());
    gtk_widget_set_visible(detail_, !notice.detail.empty());
    for (const auto& [answer, button] : buttons_) gtk_widget_hide(button);
    for (const Notice::Button& button : notice.buttons) {
        // operator[] inserts a null entry for a new answer, so each answer gets one button, added
        // once and kept for later notices.
        GtkWidget*& widget = buttons_[button.answer];
        if (!widget) widget = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "", button.answer);
        gtk_button_set_label(GTK_BUTTON(widget), button.label.c_str());
        gtk_widget_show(widget);
    }
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), notice.can_close);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), message_type(notice.kind));
    gtk_widget_show(bar_);
}

// Keys go to the page again when the bar that had them hides: a page that
// stops answering is noticed on a key press.
void NoticeBar::hide() {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(bar_)));
    const bool had_focus = focus && gtk_widget_is_ancestor(focus, bar_);
    gtk_widget_hide(bar_);
    if (had_focus) gtk_widget_grab_focus(page_);
}

// The close button's answer, like every other of GTK's own, is negative.
void NoticeBar::on_response(GtkInfoBar*, gint response, gpointer data) {
    auto* self = static_cast<NoticeBar*>(data);
    self->answered_(response < 0 ? Notice::closed : response);
}

}  // namespace platform::gtk
