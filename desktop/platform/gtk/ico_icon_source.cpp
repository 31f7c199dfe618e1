#include "ico_icon_source.h"

#include <algorithm>

namespace platform::gtk {

// X11 and Wayland have no system-wide large-icon size; reporting none lets
// the icon take the usual 32 pixels.
int IcoIconSource::large_icon_width() { return 0; }
int IcoIconSource::large_icon_height() { return 0; }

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

bool IcoIconSource::load(int width, int height) {
    release();
    GdkPixbuf* picked = decode(best_image(ico_, width, height));
    if (!picked) return false;
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(picked, FALSE, 0, 0, 0);
    image_ = gdk_pixbuf_scale_simple(with_alpha, width, height, GDK_INTERP_BILINEAR);
    g_object_unref(with_alpha);
    g_object_unref(picked);
    return image_ != nullptr;
}

bool IcoIconSource::has_color_bitmap() {
    return image_ && gdk_pixbuf_get_n_channels(image_) == 4 && gdk_pixbuf_get_bits_per_sample(image_) == 8;
}

namespace {

// Writes every pixel of the image, rows top to bottom, as the four bytes that
// `convert` makes of its red-green-blue-alpha bytes; returns the rows written.
template <class Convert>
int write_pixels(GdkPixbuf* image, std::vector<std::uint8_t>& pixels, Convert convert) {
    const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guint8* rows = gdk_pixbuf_read_pixels(image);
    if (pixels.size() < std::size_t(width) * height * 4) return 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) convert(rows + y * stride + x * 4, &pixels[(std::size_t(y) * width + x) * 4]);
    return height;
}

}  // namespace

int IcoIconSource::read_color(std::vector<std::uint8_t>& pixels) {
    return write_pixels(image_, pixels, [](const guint8* in, std::uint8_t* out) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    });
}

// The mask of a decoded image: 0 (opaque) wherever the image has alpha.
int IcoIconSource::read_mask(std::vector<std::uint8_t>& pixels) {
    return write_pixels(image_, pixels, [](const guint8* in, std::uint8_t* out) {
        std::fill_n(out, 4, in[3] ? 0 : 255);
    });
}

void IcoIconSource::release() {
    if (image_) g_object_unref(image_);
    image_ = nullptr;
}

}  // namespace platform::gtk

namespace platform {

std::unique_ptr<IconSource> executable_icon_source(std::span<const std::uint8_t> ico_file) {
    return std::make_unique<gtk::IcoIconSource>(ico_file);
}

}  // namespace platform
