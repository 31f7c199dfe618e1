/*
 * Declares the process aware of each monitor's scale and reads scales. Each newer user32 or shcore
 * function is looked up at run time through system_function, with an older call used when it is
 * absent. window_dpi falls back to system_dpi, which falls back to the screen's device context and
 * then to USER_DEFAULT_SCREEN_DPI.
 */
#include "dpi.h"

#include "system/windows_functions.h"

namespace platform::win32 {
namespace {

using system::system_function;

// shcore.dll's PROCESS_PER_MONITOR_DPI_AWARE (Windows 8.1).
constexpr int per_monitor_aware = 2;

}  // namespace

void declare_dpi_awareness() {
    // Windows 10 1703 and later: the second per-monitor mode, which also
    // scales the caption and borders. (A manifest that already said so makes
    // this fail, harmlessly.)
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set_context = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // Only success returns; a failure falls through to the shcore call, whose result is
        // ignored.
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (auto set_awareness = system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"))
        set_awareness(per_monitor_aware);
}

UINT system_dpi() {
    using GetDpiForSystem = UINT(WINAPI*)();
    if (auto for_system = system_function<GetDpiForSystem>(L"user32.dll", "GetDpiForSystem")) return for_system();
    HDC screen = GetDC(nullptr);
    // No screen context, or a reading of 0 or less, gives 0, which the return turns into the
    // default.
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT window_dpi(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    if (auto for_window = system_function<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow")) {
        // A 0 answer falls back to the system's scale.
        if (const UINT dpi = for_window(window)) return dpi;
    }
    return system_dpi();
}

SIZE outer_size(int width, int height, DWORD style, UINT dpi) {
    RECT frame{0, 0, width, height};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Without the per-DPI call the frame is measured at the system's scale, and `dpi` goes unused.
    if (auto adjust = system_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi"))
        adjust(&frame, style, FALSE, 0, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    // The frame pushes left and top below 0, so the span is the outer size: left -8 and right 808
    // for a width of 800 gives 816.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace platform::win32
