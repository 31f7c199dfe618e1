#pragma once
// The executable's own icon on Linux: an ICO file embedded at build time,
// decoded with GdkPixbuf.
#include <cstdint>
#include <span>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/icon.h"

namespace platform::gtk {

class IcoIconSource : public IconSource {
public:
    explicit IcoIconSource(std::span<const std::uint8_t> ico) : ico_(ico) {}
    ~IcoIconSource() override { release(); }

    int large_icon_width() override;
    int large_icon_height() override;
    bool load(int width, int height) override;
    bool has_color_bitmap() override;
    int read_color(std::vector<std::uint8_t>& pixels) override;
    int read_mask(std::vector<std::uint8_t>& pixels) override;
    void release() override;

private:
    std::span<const std::uint8_t> ico_;
    GdkPixbuf* image_ = nullptr;
};

}  // namespace platform::gtk
