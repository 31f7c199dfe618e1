#pragma once
// The executable's own icon on Windows: icon resource 32512 of its module,
// read through the desktop's icon and bitmap calls.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/icon.h"

namespace platform::win32 {

// The desktop's icon calls: the standard large-icon size, the executable's
// own icon loaded at a size (the best image of the group, scaled), and its
// colour and mask bitmaps read as 32-bit top-down blue-green-red-alpha pixels.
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

// The icon as RGBA at the large-icon size; any failure gives no icon,
// silently.
std::optional<Icon> read_icon(IconSource& source);

// The icon resource of the running executable.
class ModuleIconSource : public IconSource {
public:
    ModuleIconSource() = default;
    ModuleIconSource(const ModuleIconSource&) = delete;
    ModuleIconSource& operator=(const ModuleIconSource&) = delete;
    ~ModuleIconSource() override { release(); }

    int large_icon_width() override;
    int large_icon_height() override;
    bool load(int width, int height) override;
    bool has_color_bitmap() override;
    int read_color(std::vector<std::uint8_t>& pixels) override;
    int read_mask(std::vector<std::uint8_t>& pixels) override;
    void release() override;

private:
    int read(HBITMAP bitmap, std::vector<std::uint8_t>& pixels) const;

    HICON icon_ = nullptr;
    ICONINFO info_{};
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform::win32
