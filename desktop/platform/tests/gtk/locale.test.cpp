// The bridge reads header names byte by byte, whatever language the user's
// session runs in. GTK sets the C locale from the environment at start, and
// under a Turkish one the letter I has no ASCII lower case.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/bridge/runtime.h"

namespace platform {
namespace {

constexpr char turkish[] = "tr_TR.UTF-8";

// Sets the Turkish locale, compiling it into a folder of the test's own when
// the machine has none.
bool set_turkish_locale() {
    if (std::setlocale(LC_ALL, turkish)) return true;
    const auto folder = std::filesystem::temp_directory_path() / "orvanta-locale-test";
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i tr_TR -f UTF-8 '" + (folder / turkish).string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, turkish) != nullptr;
}

TEST(BridgeUnderTurkishLocale, FindsTheChannelIdHeaderInLowerCase) {
    ASSERT_TRUE(set_turkish_locale()) << "no " << turkish << " locale, and localedef could not make one";
    const std::string key(32, 'a');
    BridgeRuntime runtime{Resolution{}, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};
    const BridgeCall call{"plugin:__channel__|fetch", key, "https://orvanta.example/", "main", "main",
                          {{"channel-id", "7"}}};
    const BridgeOutcome outcome = runtime.judge(call);
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(std::holds_alternative<Refused>(outcome));
    EXPECT_EQ(std::get<Refused>(outcome).text, "data not found");
}

}  // namespace
}  // namespace platform
