/*
 * Reads the system's large default window icon from an IconSource into RGBA bytes, or gives
 * nothing when loading or reading fails; the source is released either way.
 */
#include "platform/icon.h"

#include <algorithm>

namespace platform {
namespace {

constexpr int fallback_icon_size = 32;

std::optional<Icon> read_icon(IconSource& source) {
    int width = source.large_icon_width();
    int height = source.large_icon_height();
    // A size reported as zero or negative falls back to 32; 32 by 32 gives 1024 pixels and 4096
    // bytes.
    if (width <= 0) width = fallback_icon_size;
    if (height <= 0) height = fallback_icon_size;

    if (!source.load(width, height) || !source.has_color_bitmap()) return std::nullopt;

    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    Icon icon{std::vector<std::uint8_t>(pixels * 4), width, height};
    // A count below the height means the bitmap was not fully read, so the icon is dropped.
    if (source.read_color(icon.rgba) < height) return std::nullopt;

    // Icons without alpha take their transparency from the mask: opaque where
    // the mask is 0.
    bool any_alpha = false;
    for (std::size_t i = 0; i < pixels && !any_alpha; ++i) any_alpha = icon.rgba[i * 4 + 3] != 0;
    if (!any_alpha) {
        std::vector<std::uint8_t> mask(pixels * 4);
        if (source.read_mask(mask) < height) return std::nullopt;
        // Only as many pixels as both buffers hold take their alpha from the mask.
        const std::size_t common = std::min(pixels, mask.size() / 4);
        for (std::size_t i = 0; i < common; ++i) icon.rgba[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
    }

    // Blue-green-red-alpha to red-green-blue-alpha.
    for (std::size_t i = 0; i < pixels; ++i) std::swap(icon.rgba[i * 4], icon.rgba[i * 4 + 2]);
    return icon;
}

}  // namespace

std::optional<Icon> load_default_window_icon(IconSource& source) {
    std::optional<Icon> icon = read_icon(source);
    source.release();
    return icon;
}

}  // namespace platform
