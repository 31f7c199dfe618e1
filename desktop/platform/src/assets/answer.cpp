/*
 * Looks up the asset that a request URL names, through the context's provider or an empty one, and
 * answers with a status, headers and a body. Every answer, failures included, allows the web
 * view's origin. Pages, the keys ending in .html, are made valid UTF-8. When the manifest sets a
 * policy, pages also get a Content-Security-Policy header built from the table-wide and per-page
 * digests with fresh nonces. A missing asset or a policy that cannot be applied becomes a
 * plain-text 500.
 */
#include "platform/assets/answer.h"

#include <vector>

#include "assets/content_type.h"
#include "assets/lookup.h"
#include "base/utf8.h"

namespace platform {

namespace {

AssetAnswer failure(int status, std::string_view webview_origin, std::string body) {
    return AssetAnswer{status,
                       {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", std::string(webview_origin)}},
                       std::move(body)};
}

// Answers nothing at all: a table that is not there has no assets.
class NoAssets final : public AssetProvider {
public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
};

}  // namespace

AssetAnswer answer_asset_request(const Context& context, const AssetOrigin& origin,
                                 std::string_view request_url,
                                 std::string_view webview_origin, const NonceSource& nonce) {
    // A context without assets is looked up in this empty provider, so its requests fail as not
    // found instead of reaching a null pointer.
    static const NoAssets no_assets;
    const AssetProvider& assets =
        context.assets ? *context.assets : static_cast<const AssetProvider&>(no_assets);
    const SecuritySettings& security = context.manifest.security;

    // A URL outside the origin gives an empty path, which goes to the lookup unchanged.
    auto found = lookup_asset(assets, origin.request_path(request_url));
    if (!found) return failure(500, webview_origin, "asset not found: " + found.error().path);

    AssetAnswer answer;
    // The manifest's added headers come first, and the origin, type and policy headers follow
    // them.
    if (security.header_additions) answer.headers = security.header_additions->present();
    // Room for the three headers this function may append: origin, type and policy.
    answer.headers.reserve(answer.headers.size() + 3);
    answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(webview_origin));
    answer.headers.emplace_back("Content-Type",
                                std::string(asset_content_type(found->path, found->bytes)));

    // Only keys ending in .html count as pages; every other asset goes out byte for byte.
    if (!found->key.ends_with(".html")) {
        answer.body = std::move(found->bytes);
        return answer;
    }

    // Pages are served as UTF-8: checked once by the packer, else here.
    answer.body = assets.pages_are_utf8() || base::is_valid_utf8(found->bytes) ? std::move(found->bytes)
                                                                              : base::to_valid_utf8(found->bytes);
    if (security.content_security_policy) {
        std::vector<CspDigest> digests(assets.csp_digests().begin(), assets.csp_digests().end());
        auto own = assets.page_csp_digests(found->key);
        digests.insert(digests.end(), own.begin(), own.end());

        auto header = apply_content_security_policy(answer.body, *security.content_security_policy,
                                                    digests, security.policy_change_switch, nonce);
        // A policy that cannot be applied, such as a nonce that cannot be drawn, fails the whole
        // answer, so the page is not served without its header.
        if (!header) return failure(500, webview_origin, header.error().describe());
        answer.headers.emplace_back("Content-Security-Policy", std::move(*header));
    }
    return answer;
}

}  // namespace platform
