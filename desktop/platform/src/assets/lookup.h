#pragma once
// From a request on the asset scheme to an asset of the table: the request
// path, the table key, and the fallbacks that end at the page.
#include <optional>
#include <string>
#include <string_view>

#include "platform/asset_provider.h"
#include "base/result.h"

namespace platform {

// The key of a relative path under Windows path rules: "/" and "\" both
// separate, empty and "." segments vanish, ".." stays. Nothing when the path
// begins with a drive ("c:") or a share ("\\server") prefix.
std::optional<std::string> asset_key(std::string_view path);

struct FoundAsset {
    std::string path;   // P: the decoded path that was asked for
    std::string key;    // K: the key whose bytes were found
    std::string bytes;  // plain bytes
};

struct MissingAsset {
    std::string path;  // P
};

// Tries the key of P, then P + ".html", P + "/index.html", and "/index.html".
base::Result<FoundAsset, MissingAsset> lookup_asset(const AssetProvider& assets,
                                                   std::string_view request_path);

}  // namespace platform
