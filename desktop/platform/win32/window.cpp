#include "window.h"

#include "dpi.h"
#include "window_place.h"
#include "system/windows_text.h"

namespace platform::win32 {
namespace {

// The class name, registered once per process: the application identifier's.
std::wstring& window_class() {
    static std::wstring name;
    return name;
}
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;

// What a window keeps, behind GWLP_USERDATA.
struct WindowState {
    WebViewClient* client = nullptr;  // told when the window is gone; null until the web view is in
    std::unique_ptr<WebView> web_view;
};

WindowState* state_of(HWND window) { return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void tell_place(HWND window, WindowState* state) {
    if (!state || !state->client) return;
    if (const auto place = place_of(window, window_style)) state->client->placed(*place);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        // The window takes its state from here on: its last message,
        // WM_NCDESTROY, frees it, also when the creation fails after this.
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* owner = static_cast<std::unique_ptr<WindowState>*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner->release()));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    WindowState* state = state_of(window);
    WebView* web_view = state ? state->web_view.get() : nullptr;
    switch (message) {
    case WM_SIZE:
        if (web_view) web_view->fit(window);
        tell_place(window, state);
        return 0;
    case WM_MOVE:
        if (web_view) web_view->moved();
        tell_place(window, state);
        return 0;
    case WM_SETFOCUS:
        if (web_view) web_view->focus();
        return 0;
    case WM_DESTROY:
        // The client hears first, while the web view can still be asked
        // things; then the web view closes while its window is still there.
        // The client may end the loop here; the window is no longer ours.
        if (state) {
            if (state->client) state->client->closed();
            state->web_view.reset();
        }
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete state;
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

Status register_window_class(HINSTANCE instance, std::string_view identifier) {
    window_class() = system::to_utf16(std::string(identifier) + ".window");
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    klass.lpfnWndProc = window_procedure;
    klass.hInstance = instance;
    klass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    klass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    klass.lpszClassName = window_class().c_str();
    if (!RegisterClassExW(&klass)) return fail("cannot register the window class: " + system::error_text(GetLastError()));
    return Done{};
}

Result<HWND> open_native_window(HINSTANCE instance, const NativeWindowRequest& request, HICON big_icon,
                                HICON small_icon) {
    // The system picks the place, and so the monitor: the frame is sized for
    // the main monitor's scale first, then for the window's own.
    const UINT main_dpi = system_dpi();
    const SIZE system_size = outer_size(request.client_width, request.client_height, window_style, main_dpi);
    const std::wstring title = system::to_utf16(request.title);
    // Ours until the window takes it; freed here only if it never did.
    auto state = std::make_unique<WindowState>();
    HWND window = CreateWindowExW(0, window_class().c_str(), title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  system_size.cx, system_size.cy, nullptr, nullptr, instance, &state);
    if (!window) return fail("cannot create a window: " + system::error_text(GetLastError()));
    if (const UINT dpi = window_dpi(window); dpi != main_dpi) {
        const SIZE size = outer_size(request.client_width, request.client_height, window_style, dpi);
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (big_icon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    if (small_icon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    ShowWindow(window, request.place ? restore_place(window, window_style, *request.place) : SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);
    return window;
}

void hold_web_view(HWND window, std::unique_ptr<WebView> web_view, WebViewClient& client) {
    WindowState* state = state_of(window);
    state->web_view = std::move(web_view);
    state->client = &client;
    tell_place(window, state);  // where the system put it, or where it was
    state->web_view->fit(window);
    if (GetFocus() == window) state->web_view->focus();
}

void discard_window(HWND window) { DestroyWindow(window); }

}  // namespace platform::win32
