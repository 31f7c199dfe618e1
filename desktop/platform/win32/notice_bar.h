#pragma once
// The notice above a window's page: a bar along the top of the client area
// drawing the platform's notice, its text and buttons, in the system's
// colours for tooltips and infotips.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>

#include "notice.h"
#include "platform/error.h"

namespace platform::win32 {

class NoticeBar {
public:
    // Makes the bar, hidden, as a child of `window`. `answered` hears the
    // buttons (Notice::closed for the close button); `resized` that the bar
    // showed or hid, and the page must make room.
    static Result<std::unique_ptr<NoticeBar>> make(HWND window, std::function<void(int answer)> answered,
                                                   std::function<void()> resized);
    ~NoticeBar();
    NoticeBar(const NoticeBar&) = delete;
    NoticeBar& operator=(const NoticeBar&) = delete;

    // Places the bar along the top of `client`; its height, 0 while hidden.
    int place(const RECT& client);
    void show(const Notice& notice);
    void hide();

private:
    NoticeBar(std::function<void(int)> answered, std::function<void()> resized)
        : answered_(std::move(answered)), resized_(std::move(resized)) {}
    static LRESULT CALLBACK procedure(HWND bar, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    std::function<void(int)> answered_;
    std::function<void()> resized_;
    HWND bar_ = nullptr;
    HWND text_ = nullptr;
    HFONT font_ = nullptr;
    std::map<int, HWND> buttons_;  // by answer, made when first shown; the close button's too
};

}  // namespace platform::win32
