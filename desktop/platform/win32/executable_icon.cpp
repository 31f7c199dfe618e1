#include "executable_icon.h"

#include <algorithm>

namespace platform::win32 {
namespace {

// The resource ID under which the executable carries its icon group (the
// value of IDI_APPLICATION, which is what Windows shows for a program).
constexpr WORD application_icon_id = 32512;

constexpr int fallback_icon_size = 32;

std::optional<Icon> read_loaded_icon(IconSource& source) {
    int width = source.large_icon_width();
    int height = source.large_icon_height();
    if (width <= 0) width = fallback_icon_size;
    if (height <= 0) height = fallback_icon_size;

    if (!source.load(width, height) || !source.has_color_bitmap()) return std::nullopt;

    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    Icon icon{std::vector<std::uint8_t>(pixels * 4), width, height};
    if (source.read_color(icon.rgba) < height) return std::nullopt;

    // Icons without alpha take their transparency from the mask: opaque where
    // the mask is 0.
    bool any_alpha = false;
    for (std::size_t i = 0; i < pixels && !any_alpha; ++i) any_alpha = icon.rgba[i * 4 + 3] != 0;
    if (!any_alpha) {
        std::vector<std::uint8_t> mask(pixels * 4);
        if (source.read_mask(mask) < height) return std::nullopt;
        const std::size_t common = std::min(pixels, mask.size() / 4);
        for (std::size_t i = 0; i < common; ++i) icon.rgba[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
    }

    // Blue-green-red-alpha to red-green-blue-alpha.
    for (std::size_t i = 0; i < pixels; ++i) std::swap(icon.rgba[i * 4], icon.rgba[i * 4 + 2]);
    return icon;
}

}  // namespace

std::optional<Icon> read_icon(IconSource& source) {
    std::optional<Icon> icon = read_loaded_icon(source);
    source.release();
    return icon;
}

int ModuleIconSource::large_icon_width() { return GetSystemMetrics(SM_CXICON); }
int ModuleIconSource::large_icon_height() { return GetSystemMetrics(SM_CYICON); }

bool ModuleIconSource::load(int width, int height) {
    release();
    // The system picks the group's best image and scales it to this size.
    icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon_id),
                                          IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (!icon_ || !GetIconInfo(icon_, &info_)) return false;
    width_ = width;
    height_ = height;
    return true;
}

bool ModuleIconSource::has_color_bitmap() { return info_.hbmColor != nullptr; }

int ModuleIconSource::read_color(std::vector<std::uint8_t>& pixels) { return read(info_.hbmColor, pixels); }
int ModuleIconSource::read_mask(std::vector<std::uint8_t>& pixels) { return read(info_.hbmMask, pixels); }

// 32-bit blue-green-red-alpha pixels, rows top to bottom (a negative height).
int ModuleIconSource::read(HBITMAP bitmap, std::vector<std::uint8_t>& pixels) const {
    if (!bitmap || pixels.size() < static_cast<std::size_t>(width_) * height_ * 4) return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height_), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return rows;
}

void ModuleIconSource::release() {
    if (info_.hbmColor) DeleteObject(info_.hbmColor);
    if (info_.hbmMask) DeleteObject(info_.hbmMask);
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
    info_ = {};
    width_ = height_ = 0;
}

}  // namespace platform::win32
