#pragma once
// The host parser: bracketed IPv6, opaque hosts of non-special URLs, and for
// special URLs a domain (percent-decoded, mapped to ASCII) or, when it ends in
// a number, an IPv4 address. Hosts are written straight into the URL's
// serialisation.
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Parses input and appends the host's serialisation to out; on failure out
// may hold part of it.
Result<HostKind, ParseError> append_host(std::string_view input, bool is_opaque, std::string& out);

// The forbidden domain code points, with C0 controls, space, "%" and DEL.
bool is_forbidden_domain_byte(unsigned char byte);

void append_ipv4(std::string& out, IPv4Address address);
void append_ipv6(std::string& out, const IPv6Address& address);

}  // namespace url::detail
