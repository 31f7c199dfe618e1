#pragma once
// Window icons made from the default window icon's RGBA pixels.
#include <windows.h>

#include "platform/icon.h"

namespace platform::win32 {

// An icon handle of the pixels' own size, or nullptr when the system cannot
// make one. The caller destroys it.
HICON make_window_icon(const Icon& icon);

}  // namespace platform::win32
