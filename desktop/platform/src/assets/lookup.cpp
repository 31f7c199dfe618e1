#include "platform/assets/lookup.h"

#include <vector>

#include "url/ascii.h"
#include "url/text.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::string> asset_key(std::string_view path) {
    bool drive = path.size() >= 2 && url::ascii::is_alpha(path[0]) && path[1] == ':';
    bool share = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
    if (drive || share) return std::nullopt;

    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    if (key.empty()) key = "/";
    return key;
}

url::Result<FoundAsset, MissingAsset> lookup_asset(const AssetProvider& assets,
                                                   std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = url::to_valid_utf8(url::percent_decode(request_path));
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    std::vector<std::optional<std::string>> candidates = {
        asset_key(path),
        asset_key(path + ".html"),
        asset_key(path + "/index.html"),
        std::string("/index.html"),
    };
    for (auto& key : candidates) {
        if (!key) continue;
        if (auto bytes = assets.get(*key))
            return FoundAsset{std::move(path), std::move(*key), std::move(*bytes)};
    }
    return url::fail(MissingAsset{std::move(path)});
}

}  // namespace platform
