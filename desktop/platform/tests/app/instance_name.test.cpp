// Instance names: one per identifier and server, and a name every session
// bus takes (parts of letters, digits and '_', none starting with a digit).
#include "app/instance_name.h"

#include <gtest/gtest.h>

#include <regex>

namespace platform {
namespace {

TEST(InstanceName, KeepsTheIdentifiersShapeAndSetsServersApart) {
    const std::regex bus_name(R"([A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)+)");
    const std::string a = instance_name("com.orvanta.desktop", "https://a.example");
    EXPECT_EQ(a.rfind("com.orvanta.desktop.i", 0), 0u) << a;
    EXPECT_EQ(a, instance_name("com.orvanta.desktop", "https://a.example"));
    EXPECT_NE(a, instance_name("com.orvanta.desktop", "https://b.example"));
    EXPECT_NE(a, instance_name("com.orvanta.other", "https://a.example"));
    for (const char* identifier : {"com.orvanta.desktop", "", "..", "7zip.1app", "ру.приложение", "a-b.c d"}) {
        const std::string name = instance_name(identifier, "https://a.example");
        EXPECT_TRUE(std::regex_match(name, bus_name)) << identifier << " -> " << name;
        EXPECT_LE(name.size(), 255u);
    }
    EXPECT_LE(instance_name(std::string(1000, 'a'), "k").size(), 255u);
}

}  // namespace
}  // namespace platform
