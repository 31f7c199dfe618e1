// The window's place as kept in the profile: read back as written, and
// nothing trusted of a damaged or hostile file.
#include "window_place.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WindowPlace, ReadsBackWhatWasWritten) {
    const WindowPlace places[] = {
        {1000, 700, false, 120, 80},
        {1920, 1080, true, -1920, 0},  // on a monitor left of the main one
        {800, 600, false, std::nullopt, std::nullopt},  // a window system that tells no position
    };
    for (const WindowPlace& place : places) EXPECT_EQ(read_window_place(write_window_place(place)), place);
    EXPECT_EQ(write_window_place(places[0]), "1000 700 0 120 80\n");
}

TEST(WindowPlace, IgnoresWhatNoWindowCouldBe) {
    const char* files[] = {
        "",
        "\n",
        "1000 700 0 120 80",           // cut short
        "1000 700 0 120\n",            // half a position
        "1000 700 2 120 80\n",         // neither maximised nor not
        "-1000 700 0 120 80\n",        // a negative size
        "100 700 0 120 80\n",          // too small to show a page
        "99999 700 0 120 80\n",        // larger than any screen
        "1000 700 0 99999999 80\n",    // far off every screen
        "1000 700 0 120 80 5\n",       // more than a place
        "1000  700 0 120 80\n",        // not the written form
        "1000 700 0 0x78 80\n",
        "1000 700 0 120 80\n\n",
        "99999999999999999999 700 0\n",
        "1000 700 0 120 80\r\n",
    };
    for (const char* file : files) EXPECT_FALSE(read_window_place(file)) << '"' << file << '"';
    EXPECT_FALSE(read_window_place(std::string(200, '1') + "\n"));
}

}  // namespace
}  // namespace platform
