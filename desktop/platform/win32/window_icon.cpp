#include "window_icon.h"

#include <vector>

namespace platform::win32 {

HICON make_window_icon(const Icon& icon) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = icon.width;
    header.bV5Height = -icon.height;  // rows top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                     nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    // RGBA to the bitmap's BGRA.
    auto* out = static_cast<unsigned char*>(bits);
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        out[i] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i];
        out[i + 3] = icon.rgba[i + 3];
    }
    // With an alpha channel the mask is not looked at, but must exist: all
    // zero (opaque), rows padded to 16 bits.
    const std::vector<unsigned char> zeros(static_cast<std::size_t>((icon.width + 15) / 16 * 2 * icon.height));
    HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, zeros.data());
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON handle = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask) DeleteObject(mask);
    DeleteObject(color);
    return handle;
}

}  // namespace platform::win32
