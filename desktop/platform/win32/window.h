#pragma once
// A top-level Win32 window, the home of one web view.
#include <windows.h>

#include <memory>
#include <string_view>

#include "backend.h"
#include "web_view.h"

namespace platform::win32 {

// Registers the window class once per process, named after the application's
// identifier ("<identifier>.window").
Status register_window_class(HINSTANCE instance, std::string_view identifier);

// Makes the window with a client area of the request's size in device pixels,
// at a place the system chooses, and shows and focuses it.
Result<HWND> open_native_window(HINSTANCE instance, const NativeWindowRequest& request, HICON big_icon,
                                HICON small_icon);

// Puts the web view in the window, filling its client area and taking its
// focus from now on. From then the client hears when the window is gone.
void hold_web_view(HWND window, std::unique_ptr<WebView> web_view, WebViewClient& client);

// Destroys a window that never got its web view; the client hears nothing.
void discard_window(HWND window);

}  // namespace platform::win32
