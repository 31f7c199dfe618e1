/*
 * Parses the target, lets only http, https and mailto addresses through, and returns the parser's
 * form of the address that passes.
 */
#include "link_out.h"

#include "url/url.h"

namespace platform {

std::optional<std::string> link_out(std::string_view target, std::string_view asset_base) {
    auto parsed = url::parse(target);
    if (!parsed) return std::nullopt;
    const std::string_view scheme = parsed->scheme();
    if (scheme != "https" && scheme != "http" && scheme != "mailto") return std::nullopt;
    if (scheme != "mailto") {
        auto assets = url::parse(asset_base);
        // A web address on the asset origin stays refused; an asset base that does not parse
        // refuses nothing here.
        if (assets && parsed->origin() == assets->origin()) return std::nullopt;
    }
    return parsed->href();
}

}  // namespace platform
