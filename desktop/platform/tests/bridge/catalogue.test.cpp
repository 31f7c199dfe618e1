/*
 * Checks the permission catalogue built from the platform's command table. It covers which areas
 * the catalogue holds and how many commands and default-set members each area has. It also checks
 * that each command yields one allow and one deny permission, named with hyphens. The per-area
 * counts and the flat command list, whose entries carry area, command and default-set membership,
 * are checked against each other, so any change to the table shows up here. The "core" area has no
 * permissions of its own and only gathers the other areas' default sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/bridge/command_catalogue.h"

namespace platform {
namespace {

TEST(Catalogue, HasTheTenAreasWithTheirCommandAndDefaultCounts) {
    // Each test builds its own catalogue.
    const PermissionCatalogue catalogue = platform_command_catalogue();

    struct Expected {
        std::string area;
        std::size_t commands;
        std::size_t in_default_set;
    };
    // Commands, then how many of them the area's default set allows. The nine areas sum to
    // 16+4+5+22+8+1+12+18+79 = 165 commands.
    const Expected expected[] = {
        {"core:app", 16, 8},     {"core:event", 4, 4}, {"core:image", 5, 5},
        {"core:menu", 22, 22},   {"core:path", 8, 8},  {"core:resources", 1, 1},
        {"core:tray", 12, 12},   {"core:webview", 18, 4}, {"core:window", 79, 28},
    };

    std::vector<std::string> keys;
    // Iteration yields the keys sorted, with "core" before the areas prefixed by it.
    for (const auto& [key, area] : catalogue) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                              "core:menu", "core:path", "core:resources",
                                              "core:tray", "core:webview", "core:window"}));

    std::size_t permissions = 0;
    for (const auto& [key, commands, in_default] : expected) {
        SCOPED_TRACE(key);
        const CommandArea& area = catalogue.at(key);
        // Two permissions per command, one allow and one deny.
        EXPECT_EQ(area.permissions.size(), 2 * commands);
        ASSERT_TRUE(area.default_set.has_value());
        EXPECT_EQ(area.default_set->identifier, "default");
        EXPECT_EQ(area.default_set->description, "");
        EXPECT_EQ(area.default_set->permissions.size(), in_default);
        for (const auto& member : area.default_set->permissions) {
            // A default set holds only allow permissions, and each of them exists in the same
            // area.
            EXPECT_TRUE(member.starts_with("allow-")) << member;
            EXPECT_TRUE(area.permissions.contains(member)) << member;
        }
        EXPECT_TRUE(area.permission_sets.empty());
        EXPECT_FALSE(area.global_scope_schema.has_value());
        permissions += area.permissions.size();
    }
    // 165 commands doubled give 330 permissions, and the flat list must hold the same 165.
    EXPECT_EQ(permissions, 330u);
    EXPECT_EQ(platform_commands().size(), 165u);
}

TEST(Catalogue, CoreRefersToTheOtherDefaultSetsInOrder) {
    const PermissionCatalogue catalogue = platform_command_catalogue();
    const CommandArea& core = catalogue.at("core");
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    // This order is not alphabetical, and it is compared exactly.
    EXPECT_EQ(core.default_set->permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default",
                                        "core:window:default", "core:webview:default",
                                        "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default",
                                        "core:tray:default"}));
}

TEST(Catalogue, EveryCommandHasAnAllowAndADenyPermissionWithHyphens) {
    const PermissionCatalogue catalogue = platform_command_catalogue();
    std::size_t with_underscore = 0;
    for (const auto& entry : platform_commands()) {
        std::string suffix(entry.command);
        if (suffix.find('_') != std::string::npos) ++with_underscore;
        // Every underscore becomes a hyphen, so start_dragging is looked up as
        // allow-start-dragging and deny-start-dragging.
        std::replace(suffix.begin(), suffix.end(), '_', '-');
        const CommandArea& area = catalogue.at(std::string(entry.area));
        const std::string command(entry.command);

        const Permission& allow = area.permissions.at("allow-" + suffix);
        EXPECT_EQ(allow.identifier, "allow-" + suffix);
        EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{command});
        EXPECT_TRUE(allow.denied_commands.empty());

        const Permission& deny = area.permissions.at("deny-" + suffix);
        EXPECT_EQ(deny.identifier, "deny-" + suffix);
        EXPECT_TRUE(deny.allowed_commands.empty());
        EXPECT_EQ(deny.denied_commands, std::vector<std::string>{command});

        for (const Permission* p : {&allow, &deny}) {
            // None of the optional fields is set on a generated permission.
            EXPECT_FALSE(p->description || p->allowed_scope_values || p->denied_scope_values ||
                         p->platforms || p->version)
                << p->identifier;
        }
        const auto& members = area.default_set->permissions;
        // Membership in the default set mirrors the command's in_default_set flag in the table.
        EXPECT_EQ(std::find(members.begin(), members.end(), "allow-" + suffix) != members.end(),
                  entry.in_default_set)
            << command;
    }
    // The hyphen rule is exercised, and the window commands that drag regions
    // send are in the table.
    EXPECT_GT(with_underscore, 100u);
    const CommandArea& window = catalogue.at("core:window");
    EXPECT_TRUE(window.permissions.contains("allow-start-dragging"));
    EXPECT_TRUE(window.permissions.contains("deny-toggle-maximize"));
}

TEST(Catalogue, CommandNamesAreUniqueLowerSnakeCaseWithinTheirArea) {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& entry : platform_commands()) {
        // emplace returns false for a repeated area and command pair. The same command name may
        // still appear in two areas.
        EXPECT_TRUE(seen.emplace(entry.area, entry.command).second) << entry.command;
        // Only lowercase ASCII letters and underscores are accepted, so digits and hyphens fail.
        EXPECT_TRUE(std::all_of(entry.command.begin(), entry.command.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
            << entry.command;
    }
}

TEST(Catalogue, GroupIsTheAreaKeyAfterItsLastColon) {
    // The group is the text after the last colon of the area key.
    EXPECT_EQ(command_group("core:window"), "window");
    EXPECT_EQ(command_group("core:resources"), "resources");
}

}  // namespace
}  // namespace platform
