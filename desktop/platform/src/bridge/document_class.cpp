/*
 * Classifies a calling document by trying, in order, the front end's origin, the asset scheme's
 * localhost host, the asset base URL and each registered scheme's localhost host; the first match
 * makes it local.
 */
#include "bridge/document_class.h"

#include <variant>

#include "base/ascii.h"
#include "url/url.h"

namespace platform {
namespace {

// "http://<scheme>.localhost" or its https form: how a web view reaches the
// handler of a scheme registered with it.
bool on_scheme_host(const url::Url& document, std::string_view scheme) {
    if (document.scheme() != "http" && document.scheme() != "https") return false;
    const auto& host = document.host_record();
    const auto* domain = host ? std::get_if<url::Domain>(&*host) : nullptr;
    // The scheme is lowered before the compare, so scheme "App" gives host "app.localhost"; a host
    // that is not a Domain, such as an IP address, never matches.
    return domain && domain->ascii == base::ascii::to_lower(scheme) + ".localhost";
}

}  // namespace

DocumentClass classify_document(std::string_view document_url, const AssetOrigin& asset_origin,
                                std::span<const std::string> registered_schemes, const url::Origin& front_end_origin) {
    auto document = url::parse(document_url);
    if (!document) return DocumentClass::remote;

    if (document->origin() == front_end_origin) return DocumentClass::local;

    if (on_scheme_host(*document, asset_origin.scheme)) return DocumentClass::local;

    auto base = url::parse(asset_origin.base_url);
    // A plain text prefix test on the serialized URLs; an unparsable base URL matches nothing.
    if (base && document->href().starts_with(base->href())) return DocumentClass::local;

    for (const auto& scheme : registered_schemes)
        if (on_scheme_host(*document, scheme)) return DocumentClass::local;

    return DocumentClass::remote;
}

}  // namespace platform
