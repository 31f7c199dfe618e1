/*
 * Checks read_icon against an IconSource whose answers come from fixed pixels. Each test sets the
 * reported size, whether loading succeeds, whether there is a colour bitmap, the colour and mask
 * bytes, and the row count. It then checks the RGBA result and whether release was called. The
 * last test runs read_icon on a ModuleIconSource, which reads this program's own resources.
 */
#include <gtest/gtest.h>

#include "executable_icon.h"

namespace {

// A system whose icon calls answer from fixed pixels.
struct FakeIconSource : platform::win32::IconSource {
    int width = 2, height = 2;
    bool present = true, color = true;
    std::vector<std::uint8_t> color_pixels, mask_pixels;
    // A value at or above zero stands for a short read: with 1, a 2-row icon is reported as only
    // partly read.
    int color_rows = -1;  // rows reported read; -1: the height asked for
    // Recorded by load so the reads can report the height actually asked for, and so tests could
    // check the fallback size that read_icon chose.
    int loaded_width = 0, loaded_height = 0;
    bool released = false;

    int large_icon_width() override { return width; }
    int large_icon_height() override { return height; }
    bool load(int w, int h) override {
        loaded_width = w;
        loaded_height = h;
        return present;
    }
    bool has_color_bitmap() override { return color; }
    int read_color(std::vector<std::uint8_t>& out) override {
        // Copies no more than either buffer holds, so an empty color_pixels leaves the output as
        // read_icon sized it.
        std::copy_n(color_pixels.begin(), std::min(out.size(), color_pixels.size()), out.begin());
        return color_rows < 0 ? loaded_height : color_rows;
    }
    int read_mask(std::vector<std::uint8_t>& out) override {
        std::copy_n(mask_pixels.begin(), std::min(out.size(), mask_pixels.size()), out.begin());
        // The mask always reports every row read, so only color_rows can produce a short read.
        return loaded_height;
    }
    void release() override { released = true; }
};

// A width or height of zero or less falls back to 32 on that side only: -5x48 gives 32x48, and
// 64x0 gives 64x32.
TEST(DefaultWindowIcon, UnknownSystemSizeFallsBackTo32InThatDirection) {
    const struct { int w, h, want_w, want_h; } cases[] = {
        {0, 0, 32, 32}, {-5, 48, 32, 48}, {64, 0, 64, 32}, {16, 24, 16, 24}};
    for (auto c : cases) {
        FakeIconSource source;
        source.width = c.w;
        source.height = c.h;
        auto icon = platform::win32::read_icon(source);
        ASSERT_TRUE(icon) << c.w << "x" << c.h;
        EXPECT_EQ(icon->width, c.want_w);
        EXPECT_EQ(icon->height, c.want_h);
        // Four bytes per pixel: a 16x24 icon needs 16*24*4 = 1536 bytes.
        EXPECT_EQ(icon->rgba.size(), std::size_t(c.want_w * c.want_h * 4));
    }
}

TEST(DefaultWindowIcon, SwapsBlueAndRedAndKeepsAlphaWhenAnyIsSet) {
    FakeIconSource source;
    source.color_pixels = {1, 2, 3, 0,  10, 20, 30, 128,  4, 5, 6, 0,  7, 8, 9, 255};
    source.mask_pixels.assign(16, 0xff);  // would make everything transparent if used
    auto icon = platform::win32::read_icon(source);
    ASSERT_TRUE(icon);
    // The bytes come in blue-green-red order and each pixel's first and third bytes swap:
    // {1,2,3,0} becomes {3,2,1,0}. The alphas 128 and 255 are kept, and so are the zeros beside
    // them.
    EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{3, 2, 1, 0,  30, 20, 10, 128,  6, 5, 4, 0,  9, 8, 7, 255}));
    EXPECT_TRUE(source.released);
}

TEST(DefaultWindowIcon, AllZeroAlphaTakesTransparencyFromTheMask) {
    FakeIconSource source;
    source.color_pixels = {1, 2, 3, 0,  4, 5, 6, 0,  7, 8, 9, 0,  10, 11, 12, 0};
    // Only each pixel's first mask byte decides here. Pixel 0 has 0 there and becomes opaque
    // despite its 9s, while 1 and 255 make pixels 1 and 3 transparent.
    source.mask_pixels = {0, 9, 9, 9,  1, 0, 0, 0,  0, 0, 0, 0,  255, 0, 0, 0};
    auto icon = platform::win32::read_icon(source);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{3, 2, 1, 255,  6, 5, 4, 0,  9, 8, 7, 255,  12, 11, 10, 0}));
}

TEST(DefaultWindowIcon, FailuresGiveNoIconAndStillRelease) {
    FakeIconSource missing;
    missing.present = false;
    FakeIconSource monochrome;
    monochrome.color = false;
    FakeIconSource short_read;
    short_read.color_rows = 1;
    // One row of two is a short read, and it fails just as a missing icon or a monochrome one
    // does.
    for (auto* source : {&missing, &monochrome, &short_read}) {
        EXPECT_FALSE(platform::win32::read_icon(*source));
        EXPECT_TRUE(source->released);
    }
}

// This test program carries no icon resource; the shell's tests load the
// real one.
TEST(ModuleIconSource, WithoutTheResourceThereIsNoIconAndNoError) {
    platform::win32::ModuleIconSource source;
    EXPECT_FALSE(platform::win32::read_icon(source));
    EXPECT_FALSE(source.has_color_bitmap());
}

}  // namespace
