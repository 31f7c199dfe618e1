#include "window.h"

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

constexpr wchar_t window_class[] = L"OrvantaWindow";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_DESTROY) {
        // The client may end the loop here; the window is no longer ours.
        if (auto* client = reinterpret_cast<WebViewClient*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            client->closed();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Status register_window_class(HINSTANCE instance) {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    klass.lpfnWndProc = window_procedure;
    klass.hInstance = instance;
    klass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    klass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    klass.lpszClassName = window_class;
    if (!RegisterClassExW(&klass)) return fail("cannot register the window class: " + system::error_text(GetLastError()));
    return Done{};
}

Result<HWND> open_native_window(HINSTANCE instance, const NativeWindowRequest& request, WebViewClient& client,
                                HICON big_icon, HICON small_icon) {
    // The outer size that gives the client area asked for, with caption and
    // border; the system picks the place.
    RECT frame{0, 0, request.client_width, request.client_height};
    AdjustWindowRectEx(&frame, window_style, FALSE, 0);
    const std::wstring title = system::to_utf16(request.title);
    HWND window = CreateWindowExW(0, window_class, title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  &client);
    if (!window) return fail("cannot create a window: " + system::error_text(GetLastError()));
    if (big_icon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    if (small_icon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);
    return window;
}

}  // namespace platform::win32
