#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "embedded_icon.h"
#include "platform/icon.h"

// icon.ico's 32 x 32 image, decoded on the build machine: RGBA, top row first.
namespace expected {
std::span<const std::uint8_t> icon_32();
}

namespace {

// Linux decodes the embedded file; Windows reads the icon resource this test
// program carries, made of the same file.
TEST(DefaultWindowIcon, IsTheIconFilesImageAtTheSystemsIconSize) {
    const auto icon = platform::load_default_window_icon(shell::embedded_icon());
    ASSERT_TRUE(icon);
    if (icon->width != 32 || icon->height != 32)
        GTEST_SKIP() << "the system's icon size is not 32 x 32; the expected image is";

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
