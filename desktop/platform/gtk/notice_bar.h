#pragma once
// The notice above a window's page: a GTK info bar drawing the platform's
// notice, its text, second line and buttons.
#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "notice.h"

namespace platform::gtk {

class NoticeBar {
public:
    // `page` gets the keys back when the bar hides; `answered` hears the
    // buttons (Notice::closed for the close button).
    NoticeBar(GtkWidget* page, std::function<void(int answer)> answered);
    NoticeBar(const NoticeBar&) = delete;
    NoticeBar& operator=(const NoticeBar&) = delete;

    // Hidden until there is something to show; the window owns it.
    GtkWidget* widget() const { return bar_; }
    void show(const Notice& notice);
    void hide();

private:
    static void on_response(GtkInfoBar*, gint response, gpointer data);

    GtkWidget* page_;
    std::function<void(int)> answered_;
    GtkWidget* bar_;
    GtkWidget* text_;
    GtkWidget* detail_;
    std::map<int, GtkWidget*> buttons_;  // by answer, made when first shown
};

}  // namespace platform::gtk
