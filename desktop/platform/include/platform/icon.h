#pragma once
// The default window icon: 8-bit RGBA pixels, rows top to bottom, taken once
// from the executable's own icon while the context is built.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct Icon {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    int width = 0;
    int height = 0;
};

// The executable's own icon at the system's window-icon size. `ico_file` is
// the ICO file the executable was built with: Linux reads the images from
// these bytes, Windows from the icon resource made of the same file. Any
// failure gives no icon, silently.
std::optional<Icon> load_default_window_icon(std::span<const std::uint8_t> ico_file);

}  // namespace platform
