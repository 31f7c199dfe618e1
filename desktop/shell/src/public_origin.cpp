#include "public_origin.h"

namespace shell {

std::string_view public_url_source(const platform::system::EnvironmentValue& variable) {
    using Kind = platform::system::EnvironmentValue::Kind;
    return variable.kind == Kind::text ? std::string_view(variable.text) : default_public_url;
}

platform::Result<url::Url> resolve_public_origin(std::string_view source) {
    auto parsed = url::parse(source);
    if (!parsed) return platform::fail(std::string(url::describe(parsed.error())));
    const url::Url& u = *parsed;
    const bool bare_https_origin = u.scheme() == "https" && u.host_record().has_value() &&
                                   u.pathname() == "/" && !u.query() && !u.fragment();
    if (!bare_https_origin) return platform::fail(std::string(origin_rule_text));
    return std::move(parsed).value();
}

}  // namespace shell
