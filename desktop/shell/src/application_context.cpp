#include "application_context.h"

#include "platform/bridge/command_catalogue.h"
#include "platform/semver.h"
#include "url/url.h"

namespace shell {

platform::Result<platform::Context> build_application_context(
    std::unique_ptr<platform::AssetProvider> assets, std::optional<platform::Icon> default_window_icon) {
    platform::Context context;
    platform::Manifest& manifest = context.manifest;

    manifest.identity.product_name = std::string(product_name);
    manifest.identity.version = std::string(product_version);
    manifest.identity.identifier = std::string(identifier);

    auto dev_origin = url::parse(development_origin);
    if (!dev_origin)
        return platform::fail("development origin: " + std::string(url::describe(dev_origin.error())));
    manifest.build.development_origin = std::move(dev_origin).value();
    manifest.build.front_end = std::filesystem::path(front_end_folder);

    manifest.packaging.icons = {"icons/icon.ico", "icons/32x32.png", "icons/128x128.png",
                                "icons/128x128@2x.png"};
    manifest.packaging.webview_install = platform::DownloadBootstrapper{.silent = true};
    // Everything else keeps its default: no windows, no policy, no header
    // additions, no frozen prototype, no global API, a direct bridge, no
    // file access, no capabilities, no plugins.

    context.assets = std::move(assets);
    context.default_window_icon = std::move(default_window_icon);

    auto version = platform::parse_semantic_version(product_version);
    if (!version) return platform::fail(version.error().with_prefix("package version: "));
    context.package = {
        .name = std::string(product_name),
        .version = *version,
        .authors = ORVANTA_AUTHORS,
        .description = ORVANTA_DESCRIPTION,
        .package_name = ORVANTA_PACKAGE_NAME,
    };

    // The platform's catalogue; the resolution grants nothing to anyone.
    context.access_control = {platform::platform_command_catalogue(), platform::Resolution{}};

    context.asset_scheme = std::string(asset_scheme);
    context.bridge_global_name = std::string(bridge_global_name);
    return context;
}

}  // namespace shell
