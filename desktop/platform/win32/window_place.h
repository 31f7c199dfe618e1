#pragma once
// A Win32 window's place: put where it was, read where it is.
#include <windows.h>

#include <optional>

#include "backend.h"

namespace platform::win32 {

// Before the window shows: its client size, position and maximised state,
// where they fit a monitor. Gives the command to show it with.
int restore_place(HWND window, DWORD style, const WindowPlace& place);

// Where the window is, in device pixels; while it is maximised or
// minimised, where it goes back to. Nothing while it is being made.
std::optional<WindowPlace> place_of(HWND window, DWORD style);

}  // namespace platform::win32
