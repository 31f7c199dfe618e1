#pragma once
// The public origin: the server the main window opens and stays on, taken
// from ORVANTA_PUBLIC_URL or the built-in default.
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/system.h"
#include "url/url.h"

namespace shell {

inline constexpr std::string_view public_url_variable = "ORVANTA_PUBLIC_URL";
inline constexpr std::string_view default_public_url = "https://localhost";
inline constexpr std::string_view origin_rule_text =
    "ORVANTA_PUBLIC_URL must be an HTTPS origin with no path or query";

// The text to parse: the variable's value as it stands, or the default when
// the variable is absent or its value is not valid Unicode.
std::string_view public_url_source(const platform::system::EnvironmentValue& variable);

// Parses the text and applies the origin rule: scheme https, a host, path
// "/", no query, no fragment.
platform::Result<url::Url> resolve_public_origin(std::string_view source);

}  // namespace shell
