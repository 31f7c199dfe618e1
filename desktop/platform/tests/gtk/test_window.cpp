// platform-test-window URL: one window on URL, built on the platform alone
// with a small asset table of its own, the platform's catalogue and a
// resolution that grants nothing. Ends with status 0 when the window closes.
#include <cstdio>

#include "platform-desktop-site.h"
#include "platform/app.h"
#include "platform/assets/asset_table.h"
#include "platform/bridge/command_catalogue.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: platform-test-window URL\n");
        return 2;
    }
    auto url = url::parse(argv[1]);
    if (!url) {
        std::fprintf(stderr, "platform-test-window: %s\n", std::string(url::describe(url.error())).c_str());
        return 2;
    }

    platform::Context context;
    context.manifest.identity.identifier = "org.example.platform-test-window";
    context.assets = std::make_unique<platform::AssetTable>(desktop_test::site);
    context.access_control = {platform::platform_command_catalogue(), platform::Resolution{}};
    context.asset_scheme = "app";
    context.bridge_global_name = "__APP_BRIDGE__";

    platform::Builder builder;
    builder.setup([&url](platform::App& app) -> platform::Status {
        auto window = app.create_window({.label = "main", .url = *url, .title = "Platform test", .navigation_test = {},
                                          .no_connection_heading = {}});
        if (!window) return platform::fail(window.error());
        return platform::Done{};
    });
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "platform-test-window: %s\n", app.error().describe().c_str());
        return 1;
    }
    auto ran = app->run();
    if (ran) return *ran;
    std::fprintf(stderr, "platform-test-window: %s\n", ran.error().describe().c_str());
    return 1;
}
