#pragma once
// IPv6 hosts (the text between the brackets): eight hex pieces, one run of
// zero pieces compressed to "::", the last two pieces possibly written as a
// dotted IPv4 address.
#include <string_view>

#include "url/url.h"

namespace url::detail {

base::Result<IPv6Address, ParseError> parse_ipv6(std::string_view input);

}  // namespace url::detail
