// The failure kinds and their texts.
//
// The Standard names more validation errors that end parsing; each is
// reported as the nearest kind:
//   missing-scheme-non-relative-URL                -> relative_url_without_base
//   host-missing (also credentials with no host)   -> empty_host
//   port-out-of-range, port-invalid                -> invalid_port_number
//   IPv4-too-many-parts, IPv4-non-numeric-part,
//   IPv4-out-of-range-part                         -> invalid_ipv4_address
//   IPv6-unclosed and every IPv6-* and
//   IPv4-in-IPv6-* error                           -> invalid_ipv6_address
//   domain-invalid-code-point,
//   host-invalid-code-point (opaque hosts)         -> invalid_domain_character
//   domain-to-ASCII (IDNA errors, empty result)    -> invalid_international_domain_name
#include "url/url.h"

namespace url {

std::string_view describe(ParseError error) {
    switch (error) {
        case ParseError::relative_url_without_base: return "relative URL without a base";
        case ParseError::empty_host: return "empty host";
        case ParseError::invalid_port_number: return "invalid port number";
        case ParseError::invalid_ipv4_address: return "invalid IPv4 address";
        case ParseError::invalid_ipv6_address: return "invalid IPv6 address";
        case ParseError::invalid_domain_character: return "invalid domain character";
        case ParseError::invalid_international_domain_name:
            return "invalid international domain name";
    }
    return "invalid URL";
}

}  // namespace url
