#pragma once
// The executable's own icon on Windows: icon resource 32512 of its module,
// read through the desktop's icon and bitmap calls.
#include <windows.h>

#include "platform/icon.h"

namespace platform::win32 {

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
