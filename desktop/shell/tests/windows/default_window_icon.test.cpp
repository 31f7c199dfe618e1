#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <span>

#include "icon_source.h"

// icon.ico's 32 x 32 image, decoded on the build machine: RGBA, top row first.
namespace expected {
std::span<const std::uint8_t> icon_32();
}

namespace {

TEST(DefaultWindowIcon, IsTheResourcesImageAtTheSystemsIconSize) {
    if (GetSystemMetrics(SM_CXICON) != 32 || GetSystemMetrics(SM_CYICON) != 32)
        GTEST_SKIP() << "the system's icon size is not 32 x 32; the expected image is";

    platform::win32::ModuleIconSource source;
    const auto icon = platform::load_default_window_icon(source);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);

    const std::span<const std::uint8_t> want = expected::icon_32();
    ASSERT_EQ(icon->rgba.size(), want.size());
    int differing = 0;
    for (std::size_t i = 0; i < want.size(); i += 4) {
        // Where a pixel is fully transparent its colour does not show.
        const bool same = want[i + 3] == 0 ? icon->rgba[i + 3] == 0
                                           : std::equal(want.begin() + i, want.begin() + i + 4, icon->rgba.begin() + i);
        if (!same && differing++ < 5)
            ADD_FAILURE() << "pixel " << i / 4 % 32 << "," << i / 4 / 32 << ": got "
                          << int(icon->rgba[i]) << " " << int(icon->rgba[i + 1]) << " " << int(icon->rgba[i + 2])
                          << " " << int(icon->rgba[i + 3]) << ", want " << int(want[i]) << " " << int(want[i + 1])
                          << " " << int(want[i + 2]) << " " << int(want[i + 3]);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
