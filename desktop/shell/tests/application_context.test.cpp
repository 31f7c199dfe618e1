#include <gtest/gtest.h>

#include "application_context.h"
#include "platform/bridge/runtime.h"
#include "platform/semver.h"

namespace {

// A 1 x 1 icon of one opaque blue pixel.
const platform::Icon blue{{0, 0, 255, 255}, 1, 1};

struct OneAsset : platform::AssetProvider {
    std::optional<std::string> get(std::string_view key) const override {
        return key == "/index.html" ? std::optional<std::string>("<p>") : std::nullopt;
    }
};

platform::Context built(std::optional<platform::Icon> icon) {
    auto context = shell::build_application_context(std::make_unique<OneAsset>(), std::move(icon));
    if (!context) throw std::runtime_error(context.error().describe());
    return std::move(context).value();
}

TEST(ApplicationContext, NamesTheProductOnceAndKeepsWhatItIsGiven) {
    const platform::Context context = built(blue);
    // The manifest and the package information agree on the identity.
    EXPECT_EQ(context.manifest.identity.product_name, context.package.name);
    ASSERT_TRUE(context.manifest.identity.version);
    EXPECT_EQ(platform::parse_semantic_version(*context.manifest.identity.version).value(), context.package.version);
    EXPECT_FALSE(context.manifest.identity.identifier.empty());

    EXPECT_EQ(context.assets->get("/index.html"), "<p>");
    ASSERT_TRUE(context.default_window_icon);
    EXPECT_EQ(context.default_window_icon->rgba, blue.rgba);
    EXPECT_FALSE(built(std::nullopt).default_window_icon);
}

// No command is allowed, from the shell's own pages or from the server's (an
// application command from the shell's own pages is not checked at all).
TEST(ApplicationContext, ItsAccessControlRecordGrantsNothing) {
    const platform::Context context = built(std::nullopt);
    const std::string key = "0123456789abcdef0123456789abcdef";
    platform::BridgeRuntime runtime(
        context.access_control.resolution,
        {key, platform::scheme_asset_origin(context.asset_scheme), {context.asset_scheme}});
    const std::string local_page = context.asset_scheme + "://localhost/index.html";
    const std::string server_page = "https://localhost/";
    const std::pair<std::string, std::string> calls[] = {
        {"plugin:window|set_title", local_page},      {"plugin:window|set_title", server_page},
        {"plugin:window|start_dragging", local_page}, {"plugin:window|toggle_maximize", server_page},
        {"plugin:event|listen", local_page},          {"greet", server_page},
    };
    for (const auto& [command, document] : calls) {
        auto outcome = runtime.judge({command, key, document, "main", "main", {}});
        auto* refused = std::get_if<platform::Refused>(&outcome);
        ASSERT_NE(refused, nullptr) << command << " from " << document;
        EXPECT_EQ(refused->text, "Command " + command + " not allowed by ACL") << document;
    }
}

}  // namespace
