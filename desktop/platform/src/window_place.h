#pragma once
// Where a window was and how large, kept in the profile from one start to
// the next. The file is one line of numbers; a file that is damaged, or
// names a size no window could have, is ignored, never trusted.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WindowPlace {
    // The client area in device pixels.
    int width = 0;
    int height = 0;
    bool maximised = false;
    // The frame's top-left corner on the virtual screen, in device pixels;
    // nothing where the window system does not tell a program (Wayland).
    std::optional<int> x;
    std::optional<int> y;

    bool operator==(const WindowPlace&) const = default;
};

// "width height maximised [x y]": "1000 700 0 120 80".
std::string write_window_place(const WindowPlace& place);
// Nothing for anything but that line with sane numbers.
std::optional<WindowPlace> read_window_place(std::string_view text);

}  // namespace platform
