#pragma once
// IPv4 hosts: dotted addresses in decimal, octal ("0" prefix) and hex ("0x"),
// with one to four parts, the last part filling the remaining bytes.
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Whether a domain must be read as an IPv4 address: its last label (a
// trailing dot ignored) is all digits or a valid hex or octal number.
bool ends_in_a_number(std::string_view domain);

base::Result<IPv4Address, ParseError> parse_ipv4(std::string_view input);

}  // namespace url::detail
