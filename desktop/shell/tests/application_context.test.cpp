#include <gtest/gtest.h>

#include "application_context.h"

namespace {

// A 1 x 1 icon of one opaque blue pixel.
const platform::Icon blue{{0, 0, 255, 255}, 1, 1};

struct OneAsset : platform::AssetProvider {
    std::optional<std::string> get(std::string_view key) const override {
        return key == "/index.html" ? std::optional<std::string>("<p>") : std::nullopt;
    }
};

TEST(ApplicationContext, HoldsTheProductsSettings) {
    auto built = shell::build_application_context(std::make_unique<OneAsset>(), blue);
    ASSERT_TRUE(built) << built.error().describe();
    const platform::Context& context = *built;
    const platform::Manifest& manifest = context.manifest;

    // The same identity in the manifest and the package information.
    EXPECT_EQ(manifest.identity.product_name, "Orvanta");
    EXPECT_EQ(manifest.identity.version, "1.0.0");
    EXPECT_EQ(manifest.identity.identifier, "ru.orvanta.client");
    EXPECT_EQ(context.package.name, "Orvanta");
    EXPECT_EQ(context.package.version, (platform::SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_EQ(context.package.authors, "Orvanta");
    EXPECT_EQ(context.package.description, "Orvanta desktop shell");
    EXPECT_EQ(context.package.package_name, "orvanta-desktop");

    EXPECT_TRUE(manifest.app.windows.empty());
    EXPECT_FALSE(manifest.app.global_api);
    EXPECT_EQ(manifest.build.development_origin.href(), "http://127.0.0.1:1420/");
    EXPECT_EQ(std::get<std::filesystem::path>(manifest.build.front_end), "../../web/dist");
    EXPECT_EQ(manifest.packaging.icons, (std::vector<std::string>{"icons/icon.ico", "icons/32x32.png",
                                                                  "icons/128x128.png", "icons/128x128@2x.png"}));
    EXPECT_TRUE(std::holds_alternative<platform::DownloadBootstrapper>(manifest.packaging.webview_install));

    const platform::SecuritySettings& security = manifest.security;
    EXPECT_FALSE(security.content_security_policy);
    EXPECT_FALSE(security.development_content_security_policy);
    EXPECT_FALSE(security.header_additions);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.policy_change_switch.covers_directive("script-src"));
    EXPECT_FALSE(security.file_access_scheme.enabled);
    EXPECT_FALSE(security.bridge_pattern.isolation_folder);
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_TRUE(manifest.plugins.empty());

    EXPECT_EQ(context.assets->get("/index.html"), "<p>");
    ASSERT_TRUE(context.default_window_icon);
    EXPECT_EQ(context.default_window_icon->rgba,
              blue.rgba);

    // The record names the platform's catalogue and grants nothing.
    EXPECT_EQ(context.access_control.catalogue.size(), 10u);
    EXPECT_TRUE(context.access_control.resolution.allowed_commands.empty());
    EXPECT_TRUE(context.access_control.resolution.denied_commands.empty());
    EXPECT_TRUE(context.access_control.resolution.command_scopes.empty());
    EXPECT_TRUE(context.access_control.resolution.global_scopes.empty());
    EXPECT_FALSE(context.access_control.resolution.check_application_commands);

    EXPECT_EQ(context.asset_scheme, "orvanta");
    EXPECT_EQ(context.bridge_global_name, "__ORVANTA_BRIDGE__");
}

TEST(ApplicationContext, IsBuiltWithoutAnIconWhenThereIsNone) {
    auto built = shell::build_application_context(std::make_unique<OneAsset>(), std::nullopt);
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->default_window_icon);
}

}  // namespace
