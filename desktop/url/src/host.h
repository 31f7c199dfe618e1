#pragma once
// The host parser: bracketed IPv6, opaque hosts of non-special URLs, and for
// special URLs a domain (percent-decoded, mapped to ASCII) or, when it ends in
// a number, an IPv4 address.
#include <string_view>

#include "url/url.h"

namespace url::detail {

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace url::detail
