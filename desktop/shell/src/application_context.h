#pragma once
// Orvanta's application context: its manifest, package information, asset
// table, default window icon and access-control record.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/context.h"
#include "platform/error.h"

namespace shell {

// Identity, stated once in identity.cmake and handed in by the build.
inline constexpr std::string_view product_name = ORVANTA_PRODUCT_NAME;
inline constexpr std::string_view product_version = ORVANTA_VERSION;
inline constexpr std::string_view identifier = ORVANTA_IDENTIFIER;
inline constexpr std::string_view development_origin = "http://127.0.0.1:1420/";
// The folder the asset table is packed from (see CMakeLists.txt).
inline constexpr std::string_view front_end_folder = ORVANTA_FRONT_END;
// The private scheme under which the built-in web client is served.
inline constexpr std::string_view asset_scheme = "orvanta";
// The page global of the bridge.
inline constexpr std::string_view bridge_global_name = "__ORVANTA_BRIDGE__";

// Builds the context once, at start; it never changes afterwards.
platform::Result<platform::Context> build_application_context(
    std::unique_ptr<platform::AssetProvider> assets, std::optional<platform::Icon> default_window_icon);

}  // namespace shell
