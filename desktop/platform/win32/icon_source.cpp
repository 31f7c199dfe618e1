#include "icon_source.h"

namespace platform::win32 {
namespace {

// The resource ID under which the executable carries its icon group (the
// value of IDI_APPLICATION, which is what Windows shows for a program).
constexpr WORD application_icon_id = 32512;

}  // namespace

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
