#include "public_origin.h"

#include "url/text.h"

namespace shell {

std::string_view public_url_source(const char* variable_value) {
    // Ill-formed UTF-8 is what a value that is not valid Unicode looks like here.
    if (!variable_value || url::to_valid_utf8(variable_value) != variable_value) return default_public_url;
    return variable_value;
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
