#include <gtest/gtest.h>

#include "icon_source.h"

namespace {

// This test program carries no icon resource; the shell's tests load the
// real one.
TEST(ModuleIconSource, WithoutTheResourceThereIsNoIconAndNoError) {
    platform::win32::ModuleIconSource source;
    EXPECT_FALSE(platform::load_default_window_icon(source));
    EXPECT_FALSE(source.has_color_bitmap());
}

}  // namespace
