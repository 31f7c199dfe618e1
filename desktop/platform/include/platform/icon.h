#pragma once
// The default window icon: 8-bit RGBA pixels, rows top to bottom, taken once
// from the executable's own icon while the context is built.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct Icon {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    int width = 0;
    int height = 0;
};

// What loading the icon asks of the system. It mirrors the desktop's icon
// calls: the standard large-icon size, the executable's own icon loaded at a
// size (the best image of the group, scaled), and its colour and mask bitmaps
// read as 32-bit top-down blue-green-red-alpha pixels.
class IconSource {
public:
    virtual ~IconSource() = default;
    // Either may be 0 or less when the system does not know.
    virtual int large_icon_width() = 0;
    virtual int large_icon_height() = 0;
    // Loads the icon at this size; false when there is none.
    virtual bool load(int width, int height) = 0;
    // Whether the loaded icon has a colour bitmap (a monochrome one has not).
    virtual bool has_color_bitmap() = 0;
    // Reads a bitmap into `pixels` (width * height * 4 bytes); returns the
    // number of rows read.
    virtual int read_color(std::vector<std::uint8_t>& pixels) = 0;
    virtual int read_mask(std::vector<std::uint8_t>& pixels) = 0;
    // Releases the bitmaps and the icon; called whatever happened before.
    virtual void release() = 0;
};

// Any failure gives no icon, silently.
std::optional<Icon> load_default_window_icon(IconSource& source);

// The executable's own icon as this system keeps it. `ico_file` is the ICO
// file the executable was built with: Linux reads the images from these bytes,
// Windows from the icon resource made of the same file.
std::unique_ptr<IconSource> executable_icon_source(std::span<const std::uint8_t> ico_file);

}  // namespace platform
