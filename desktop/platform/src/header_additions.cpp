/*
 * Lists the extra response headers a manifest sets: each optional field that holds a value, paired
 * with its header name, in the fixed order of the table below.
 */
#include "platform/manifest.h"

namespace platform {

std::vector<std::pair<std::string_view, std::string>> HeaderAdditions::present() const {
    // Holds pointers to the fields. The names are string literals, so the string_views returned
    // stay valid after this call.
    const std::pair<const char*, const std::optional<std::string>*> all[] = {
        {"Access-Control-Allow-Credentials", &access_control_allow_credentials},
        {"Access-Control-Allow-Headers", &access_control_allow_headers},
        {"Access-Control-Allow-Methods", &access_control_allow_methods},
        {"Access-Control-Expose-Headers", &access_control_expose_headers},
        {"Access-Control-Max-Age", &access_control_max_age},
        {"Cross-Origin-Embedder-Policy", &cross_origin_embedder_policy},
        {"Cross-Origin-Opener-Policy", &cross_origin_opener_policy},
        {"Cross-Origin-Resource-Policy", &cross_origin_resource_policy},
        {"Permissions-Policy", &permissions_policy},
        {"Referrer-Policy", &referrer_policy},
        {"Service-Worker-Allowed", &service_worker_allowed},
        {"Timing-Allow-Origin", &timing_allow_origin},
        {"X-Content-Type-Options", &x_content_type_options},
    };
    std::vector<std::pair<std::string_view, std::string>> headers;
    // A field set to an empty string still yields a header; only an unset field is skipped.
    for (const auto& [name, value] : all)
        if (*value) headers.emplace_back(name, **value);
    return headers;
}

}  // namespace platform
