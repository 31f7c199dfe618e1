#pragma once
// The application context: everything an application is built from, made
// once at start and never changed afterwards.
#include <memory>
#include <optional>
#include <string>

#include "platform/access_control.h"
#include "platform/asset_provider.h"
#include "platform/icon.h"
#include "platform/manifest.h"
#include "platform/package_info.h"

namespace platform {

struct Context {
    Manifest manifest;
    PackageInfo package;
    std::unique_ptr<AssetProvider> assets;
    std::optional<Icon> default_window_icon;
    AccessControlRecord access_control;
    // The private URL scheme under which the assets are served.
    std::string asset_scheme;
    // The page global through which the bridge is reached.
    std::string bridge_global_name;
};

}  // namespace platform
