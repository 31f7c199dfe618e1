#include "executable_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace platform::gtk {
namespace {

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// The group's best image for a size, as the desktop picks it: the smallest
// that is at least as large, else the largest. Its bytes, or none when the
// file is not a well-formed icon group.
std::span<const std::uint8_t> best_image(std::span<const std::uint8_t> ico, int width, int height) {
    if (ico.size() < 6 || read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1) return {};
    const std::size_t count = read_le(ico, 4, 2);
    if (ico.size() < 6 + 16 * count) return {};
    std::span<const std::uint8_t> best;
    int best_size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int size = ico[entry] ? ico[entry] : 256;  // 0 stands for 256
        const std::size_t length = read_le(ico, entry + 8, 4), offset = read_le(ico, entry + 12, 4);
        if (offset > ico.size() || length > ico.size() - offset) continue;
        const bool fits = size >= std::max(width, height);
        const bool best_fits = best_size >= std::max(width, height);
        if (best.empty() || (fits && (!best_fits || size < best_size)) || (!fits && !best_fits && size > best_size)) {
            best = ico.subspan(offset, length);
            best_size = size;
        }
    }
    return best;
}

GdkPixbuf* decode(std::span<const std::uint8_t> image) {
    // The executable's icon group holds PNG images (GdkPixbuf's own icon
    // loader reads only the older bitmap form); a bitmap image counts as
    // missing.
    static constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool png = image.size() >= 8 && std::equal(png_signature, png_signature + 8, image.begin());
    if (!png) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    bool decoded = gdk_pixbuf_loader_write(loader, image.data(), image.size(), nullptr);
    decoded = gdk_pixbuf_loader_close(loader, nullptr) && decoded;
    GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

std::optional<Icon> ico_icon(std::span<const std::uint8_t> ico, int size) {
    GdkPixbuf* picked = decode(best_image(ico, size, size));
    if (!picked) return std::nullopt;
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(picked, FALSE, 0, 0, 0);
    GdkPixbuf* image = gdk_pixbuf_scale_simple(with_alpha, size, size, GDK_INTERP_BILINEAR);
    g_object_unref(with_alpha);
    g_object_unref(picked);
    if (!image) return std::nullopt;

    // GdkPixbuf keeps 8-bit RGBA rows too, padded to its row stride.
    Icon icon{std::vector<std::uint8_t>(std::size_t(size) * size * 4), size, size};
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guint8* rows = gdk_pixbuf_read_pixels(image);
    for (int y = 0; y < size; ++y)
        std::copy_n(rows + std::size_t(y) * stride, std::size_t(size) * 4, &icon.rgba[std::size_t(y) * size * 4]);
    g_object_unref(image);
    return icon;
}

}  // namespace platform::gtk
