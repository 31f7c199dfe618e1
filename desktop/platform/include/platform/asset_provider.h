#pragma once
// The built-in web assets as the platform sees them: plain bytes by key, and
// the content-security digests recorded when the table was made.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The plain bytes of the asset under `key` ("/index.html"); nothing when
    // there is no such entry or its stored bytes do not decode.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
};

}  // namespace platform
