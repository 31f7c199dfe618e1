#include "window_place.h"

#include "dpi.h"

namespace platform::win32 {

int restore_place(HWND window, DWORD style, const WindowPlace& place) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return SW_SHOWNORMAL;
    const SIZE outer = outer_size(place.width, place.height, style, window_dpi(window));
    RECT frame = placement.rcNormalPosition;
    if (place.x && place.y) frame = {*place.x, *place.y, *place.x, *place.y};
    frame.right = frame.left + outer.cx;
    frame.bottom = frame.top + outer.cy;
    // The whole frame on one monitor's work area, or the system's place.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    HMONITOR on = MonitorFromRect(&frame, MONITOR_DEFAULTTONULL);
    if (!on || !GetMonitorInfoW(on, &monitor)) return SW_SHOWNORMAL;
    const RECT& work = monitor.rcWork;
    if (frame.left < work.left || frame.top < work.top || frame.right > work.right || frame.bottom > work.bottom)
        return SW_SHOWNORMAL;
    placement.rcNormalPosition = frame;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(window, &placement);
    return place.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

std::optional<WindowPlace> place_of(HWND window, DWORD style) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!IsWindowVisible(window) || !GetWindowPlacement(window, &placement)) return std::nullopt;
    const SIZE frame = outer_size(0, 0, style, window_dpi(window));
    const RECT& normal = placement.rcNormalPosition;
    return WindowPlace{static_cast<int>(normal.right - normal.left - frame.cx),
                       static_cast<int>(normal.bottom - normal.top - frame.cy), IsZoomed(window) != FALSE,
                       static_cast<int>(normal.left), static_cast<int>(normal.top)};
}

}  // namespace platform::win32
