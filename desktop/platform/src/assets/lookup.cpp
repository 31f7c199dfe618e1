/*
 * Maps a request path on the asset scheme to bytes held by an AssetProvider. lookup_asset first
 * tries the request path itself as a key when names_a_key accepts it. Otherwise it trims and
 * percent-decodes the path and repairs its UTF-8. It then builds candidate keys with asset_key and
 * tries each against the provider in turn, until one has bytes or MissingAsset is returned.
 */
#include "assets/lookup.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "url/text.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whether a request path is already a key ("/assets/app.js"): printable
// ASCII without escapes or backslashes, no empty or "." segment, no drive. Most
// requests are, and need nothing decoded or rebuilt.
bool names_a_key(std::string_view path) {
    if (path.size() < 2 || path.front() != '/') return false;
    std::size_t segment = 1;
    // Running i up to size lets the last segment be checked too; a trailing "/" leaves an empty
    // last segment and fails, as "/a//b" does.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string_view name = path.substr(segment, i - segment);
            if (name.empty() || name == ".") return false;
            segment = i + 1;
            continue;
        }
        const char c = path[i];
        // segment == 1 means the first segment is still being read, so "/c:/x" fails. Bytes above
        // 0x7E fail whether char is signed (c <= ' ') or unsigned (c > '~').
        if (c <= ' ' || c > '~' || c == '%' || c == '\\' || (c == ':' && segment == 1)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> asset_key(std::string_view path) {
    bool drive = path.size() >= 2 && base::ascii::is_alpha(path[0]) && path[1] == ':';
    bool share = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
    if (drive || share) return std::nullopt;

    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    // start runs one past the last separator, so the final segment is read as well. Example:
    // "a\.\b//c" becomes "/a/b/c", and a path of separators only gives "/".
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

base::Result<FoundAsset, MissingAsset> lookup_asset(const AssetProvider& assets,
                                                   std::string_view request_path) {
    if (names_a_key(request_path))
        if (auto bytes = assets.get(request_path))
            return FoundAsset{std::string(request_path.substr(1)), std::string(request_path), std::move(*bytes)};

    // Only one trailing "/" is dropped, so "/docs/" is tried as "docs", then "docs.html", then
    // "docs/index.html".
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    // One leading "/" goes, whether written or escaped.
    const bool slash_written = request_path.starts_with('/');
    if (slash_written) request_path.remove_prefix(1);
    std::string path = url::percent_decode(request_path);
    if (!base::is_valid_utf8(path)) path = base::to_valid_utf8(path);
    if (path.empty())
        path = "index.html";
    else if (!slash_written && path.front() == '/')
        path.erase(0, 1);

    // Each key is made only when the one before it named nothing.
    auto found = [&](std::optional<std::string> key) -> std::optional<FoundAsset> {
        if (!key) return std::nullopt;
        auto bytes = assets.get(*key);
        if (!bytes) return std::nullopt;
        // path is moved only on success, just before returning, so later attempts still read it.
        return FoundAsset{std::move(path), std::move(*key), std::move(*bytes)};
    };
    if (auto asset = found(asset_key(path))) return std::move(*asset);
    if (auto asset = found(asset_key(path + ".html"))) return std::move(*asset);
    if (auto asset = found(asset_key(path + "/index.html"))) return std::move(*asset);
    // This last try needs no asset_key; if it also fails, the decoded path is reported as missing.
    if (auto asset = found(std::string("/index.html"))) return std::move(*asset);
    return base::fail(MissingAsset{std::move(path)});
}

}  // namespace platform
