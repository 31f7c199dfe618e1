#include "platform/bridge/document_class.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "url/url.h"

namespace platform {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "http://<scheme>.localhost" or its https form: how a web view reaches the
// handler of a scheme registered with it.
bool on_scheme_host(const url::Url& document, std::string_view scheme) {
    if (document.scheme() != "http" && document.scheme() != "https") return false;
    const auto& host = document.host_record();
    const auto* domain = host ? std::get_if<url::Domain>(&*host) : nullptr;
    return domain && domain->ascii == lower(scheme) + ".localhost";
}

}  // namespace

std::string application_base_url(std::string_view asset_scheme) {
    return std::string(asset_scheme) + "://localhost/";
}

DocumentClass classify_document(std::string_view document_url, std::string_view asset_scheme,
                                std::span<const std::string> registered_schemes) {
    auto document = url::parse(document_url);
    if (!document) return DocumentClass::remote;

    if (on_scheme_host(*document, asset_scheme)) return DocumentClass::local;

    auto base = url::parse(application_base_url(asset_scheme));
    if (base && document->href().starts_with(base->href())) return DocumentClass::local;

    for (const auto& scheme : registered_schemes)
        if (on_scheme_host(*document, scheme)) return DocumentClass::local;

    return DocumentClass::remote;
}

}  // namespace platform
