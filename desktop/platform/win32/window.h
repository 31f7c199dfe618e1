#pragma once
// A top-level Win32 window, the home of one web view.
#include <windows.h>

#include "backend.h"

namespace platform::win32 {

// Registers the window class once per process.
Status register_window_class(HINSTANCE instance);

// Makes the window with a client area of the request's size in device pixels,
// at a place the system chooses, and shows and focuses it. The client hears
// when the window is gone.
Result<HWND> open_native_window(HINSTANCE instance, const NativeWindowRequest& request, WebViewClient& client,
                                HICON big_icon, HICON small_icon);

}  // namespace platform::win32
