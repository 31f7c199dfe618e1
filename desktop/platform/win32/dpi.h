#pragma once
// Display scale. The calls that give each window its own scale came with
// Windows 10 1607 and 1703; they are looked up at run time, so that the
// executable still loads on Windows 10 1507, where the system's scale serves.
#include <windows.h>

namespace platform::win32 {

// Tells the system that the process draws at each monitor's scale itself, so
// that it does not stretch the windows (and their web views) into a blur.
void declare_dpi_awareness();

// Dots per inch of the main monitor, and of the monitor a window is on.
UINT system_dpi();
UINT window_dpi(HWND window);

// The outer size that gives a client area of `width` x `height` device
// pixels, with caption and border as drawn at `dpi`.
SIZE outer_size(int width, int height, DWORD style, UINT dpi);

}  // namespace platform::win32
