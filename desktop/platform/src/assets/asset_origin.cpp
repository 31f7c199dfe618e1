/*
 * Maps request URLs to asset paths and builds the two kinds of asset origin: a custom scheme on
 * localhost, or an http host under .localhost named by the scheme in lower case.
 */
#include "platform/assets/asset_origin.h"

#include "base/ascii.h"

namespace platform {

std::string_view AssetOrigin::request_path(std::string_view request_url) const {
    std::size_t end = 0;
    while (end < request_url.size() && request_url[end] != '?' && request_url[end] != '#') ++end;
    request_url = request_url.substr(0, end);
    // The base URL without its final "/", which belongs to the path.
    const std::string_view prefix = std::string_view(base_url).substr(0, base_url.size() - 1);
    if (!base::ascii::starts_with_ignoring_case(request_url, prefix)) return {};
    std::string_view path = request_url.substr(prefix.size());
    if (!path.empty() && path.front() != '/') return {};
    return path;
}

AssetOrigin scheme_asset_origin(std::string_view scheme) {
    return {std::string(scheme), std::string(scheme) + "://localhost/"};
}

AssetOrigin host_asset_origin(std::string_view scheme) {
    return {std::string(scheme), "http://" + base::ascii::to_lower(scheme) + ".localhost/"};
}

}  // namespace platform
