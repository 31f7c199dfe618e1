/*
 * Shows a one-line notice with answer buttons along the top of a window's client area. make
 * registers the bar's class once per parent class and creates the hidden bar with its text
 * control. It passes the object through the creation parameter into the bar's user data, where
 * procedure finds it. show fills in the text, reuses or creates one button per answer in buttons_,
 * shows the bar and calls resized_. The owner then calls place with its client rectangle to lay
 * the bar out and learn its height. A click comes back as WM_COMMAND and is reported through
 * answered_.
 */
#include "notice_bar.h"

#include <algorithm>
#include <string>

#include "dpi.h"
#include "system/windows_text.h"

namespace platform::win32 {
namespace {

// A button's control id is this + its answer (Notice::closed included).
constexpr int first_button_id = 100;

// The bar's class is named after its window's ("<identifier>.window.notice-bar").
std::wstring bar_class_of(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return std::wstring(name) + L".notice-bar";
}

Status register_bar_class(HINSTANCE instance, const std::wstring& bar_class, WNDPROC procedure) {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    // Already registered, as for a second bar under a window of the same class: nothing more to
    // do.
    if (GetClassInfoExW(instance, bar_class.c_str(), &klass)) return Done{};
    klass.lpfnWndProc = procedure;
    klass.hInstance = instance;
    klass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    klass.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    klass.lpszClassName = bar_class.c_str();
    if (!RegisterClassExW(&klass)) return fail(system::error_text(GetLastError()));
    return Done{};
}

HFONT message_font() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // On failure no font is made: the controls keep their default font, and text_width measures
    // with DEFAULT_GUI_FONT.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

int text_width(HWND control, HFONT font) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    HDC context = GetDC(control);
    HGDIOBJ old = SelectObject(context, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(context, text.c_str(), length, &size);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return size.cx;
}

}  // namespace

Result<std::unique_ptr<NoticeBar>> NoticeBar::make(HWND window, std::function<void(int)> answered,
                                                   std::function<void()> resized) {
    std::unique_ptr<NoticeBar> made(new NoticeBar(std::move(answered), std::move(resized)));
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const std::wstring bar_class = bar_class_of(window);
    if (auto registered = register_bar_class(instance, bar_class, procedure); !registered)
        return fail("cannot register the notice bar's class: " + registered.error().describe());
    // Created hidden, to be shown by show; the object goes in as the creation parameter.
    HWND bar = CreateWindowExW(0, bar_class.c_str(), L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, window, nullptr,
                               instance, made.get());
    if (!bar) return fail("cannot make the notice bar: " + system::error_text(GetLastError()));
    made->bar_ = bar;
    made->font_ = message_font();
    made->text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE, 0, 0,
                                  0, 0, bar, nullptr, instance, nullptr);
    if (!made->text_) return fail("cannot make the notice bar: " + system::error_text(GetLastError()));
    if (made->font_) SendMessageW(made->text_, WM_SETFONT, reinterpret_cast<WPARAM>(made->font_), FALSE);
    return made;
}

NoticeBar::~NoticeBar() {
    if (bar_) {
        // Cleared first, so messages sent while the bar and its controls are destroyed go to
        // DefWindowProcW instead of this object.
        SetWindowLongPtrW(bar_, GWLP_USERDATA, 0);
        DestroyWindow(bar_);
    }
    if (font_) DeleteObject(font_);
}

int NoticeBar::place(const RECT& client) {
    // A hidden bar takes no room: the owner gets 0 and keeps its whole client area.
    if (!IsWindowVisible(bar_)) return 0;
    const int dpi = static_cast<int>(window_dpi(bar_));
    // Sizes are given at 96 DPI and scaled: at 144 DPI the bar is 60 high, the margin is 9, a
    // button's padding is 36 and the text's inset is 18.
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const int width = client.right - client.left;
    const int height = scaled(40);
    const int margin = scaled(6);
    SetWindowPos(bar_, HWND_TOP, client.left, client.top, width, height, SWP_NOACTIVATE);
    // The buttons from the right, in the order of their answers, the close
    // button last; the text in what is left.
    int right = width - margin;
    // buttons_ is ordered by answer, so going backwards puts the highest answer rightmost. At 96
    // DPI and a width of 800, a button whose label is 50 wide is 74 wide at x 720, which leaves
    // the text 702 wide from x 12.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        HWND button = it->second;
        if (!IsWindowVisible(button)) continue;
        const int button_width = text_width(button, font_) + scaled(24);
        right -= button_width;
        SetWindowPos(button, nullptr, right, margin, button_width, height - 2 * margin, SWP_NOZORDER | SWP_NOACTIVATE);
        right -= margin;
    }
    SetWindowPos(text_, nullptr, scaled(12), 0, std::max(right - scaled(12), 0), height, SWP_NOZORDER | SWP_NOACTIVATE);
    return height;
}

void NoticeBar::show(const Notice& notice) {
    // One line: the second follows the first.
    const std::string text = notice.detail.empty() ? notice.text : notice.text + " " + notice.detail;
    SetWindowTextW(text_, system::to_utf16(text).c_str());
    // Buttons outlive their notice: every one is hidden, and only those of this notice are shown
    // again.
    for (const auto& [answer, button] : buttons_) ShowWindow(button, SW_HIDE);
    std::vector<Notice::Button> shown = notice.buttons;
    if (notice.can_close) shown.push_back({"×", Notice::closed});
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(bar_, GWLP_HINSTANCE));
    for (const Notice::Button& button : shown) {
        // operator[] adds a null handle for a new answer, so its button is made; a failed one is
        // erased so that no null entry stays. Two buttons with the same answer share one control,
        // and the later label wins.
        HWND& control = buttons_[button.answer];
        if (!control) {
            control = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, bar_,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(first_button_id + button.answer)),
                                      instance, nullptr);
            if (!control) {
                buttons_.erase(button.answer);
                continue;
            }
            if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
        SetWindowTextW(control, system::to_utf16(button.label).c_str());
        ShowWindow(control, SW_SHOWNA);
    }
    ShowWindow(bar_, SW_SHOWNA);
    resized_();
}

void NoticeBar::hide() {
    ShowWindow(bar_, SW_HIDE);
    resized_();
}

LRESULT CALLBACK NoticeBar::procedure(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        // The pointer from make's creation parameter is stored at WM_NCCREATE; messages that come
        // before it find 0.
        SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<NoticeBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
    // Checking bar_ keeps messages sent during creation, before make records bar_, out of
    // handle().
    if (self && self->bar_ == bar) return self->handle(message, wparam, lparam);
    return DefWindowProcW(bar, message, wparam, lparam);
}

LRESULT NoticeBar::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
            // Control ids are first_button_id plus the answer, so id 103 gives answer 3; an id
            // with no known button is ignored.
            const int answer = static_cast<int>(LOWORD(wparam)) - first_button_id;
            if (buttons_.contains(answer)) answered_(answer);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        // Draws the text control in tooltip colours: its text in the info text colour on a
        // transparent background, over the returned bar brush.
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOTEXT));
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    default:
        return DefWindowProcW(bar_, message, wparam, lparam);
    }
}

}  // namespace platform::win32
