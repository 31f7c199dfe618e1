#pragma once
// The host parser: bracketed IPv6, opaque hosts of non-special URLs, and for
// special URLs a domain (percent-decoded, mapped to ASCII) or, when it ends in
// a number, an IPv4 address. Hosts are written straight into the URL's
// serialisation.
#include <array>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Parses input and appends the host's serialisation to out; on failure out
// may hold part of it.
base::Result<HostKind, ParseError> append_host(std::string_view input, bool is_opaque, std::string& out);

// The forbidden domain code points, with C0 controls, space, "%" and DEL,
// as a table: the check runs over every byte of every host.
inline constexpr std::array<bool, 256> forbidden_domain_byte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c <= 0x20; ++c) table[c] = true;
    for (unsigned char c : std::string_view("#%/:<>?@[\\]^|\x7F")) table[c] = true;
    return table;
}();
inline bool is_forbidden_domain_byte(unsigned char byte) { return forbidden_domain_byte[byte]; }

void append_ipv4(std::string& out, IPv4Address address);
void append_ipv6(std::string& out, const IPv6Address& address);

}  // namespace url::detail
