/*
 * Parses a host and appends its serialisation to the URL text in one step. A leading "[" means an
 * IPv6 address. An opaque host only has its forbidden code points rejected and its C0 controls
 * percent-encoded. Any other host is a domain: ASCII without "%" is lower-cased in place, and
 * everything else goes through domain_to_ascii, percent-decoded first when it holds "%". A domain
 * whose last label is a number is then parsed again as IPv4, and its dotted form replaces the text
 * already written.
 */
#include "host.h"

#include "ipv4.h"
#include "ipv6.h"
#include "percent_encode.h"
#include "base/ascii.h"

namespace url::detail {
namespace {

bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// "%" is not forbidden here, so an opaque host keeps its escapes as written. Empty input appends
// nothing and reports the empty host.
base::Result<HostKind, ParseError> append_opaque_host(std::string_view input, std::string& out) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) return base::fail(ParseError::invalid_domain_character);
    }
    if (input.empty()) return HostKind::empty;
    percent_encode(input, EncodeSet::c0_control, out);
    return HostKind::opaque;
}

// Plain ASCII without escapes maps to its lower case (domain to ASCII does
// nothing else to it), checked and written in one pass. False when the
// domain needs the full treatment; out is then as it was.
bool append_plain_domain(std::string_view input, std::string& out, bool& forbidden) {
    const std::size_t start = out.size();
    out.append(input);
    for (std::size_t i = start; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        // A "%" escape has to be decoded before it is checked, so it goes the slow way, like any
        // non-ASCII byte.
        if (byte >= 0x80 || byte == '%') {
            out.resize(start);
            return false;
        }
        // A forbidden byte does not stop the pass: the whole domain is still written, and the
        // caller fails afterwards.
        forbidden = forbidden || is_forbidden_domain_byte(byte);
        out[i] = base::ascii::to_lower(static_cast<char>(byte));
    }
    return true;
}

}  // namespace

base::Result<HostKind, ParseError> append_host(std::string_view input, bool is_opaque, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return base::fail(ParseError::invalid_ipv6_address);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return base::fail(address.error());
        append_ipv6(out, address.value());
        return HostKind::ipv6;
    }
    if (is_opaque) return append_opaque_host(input, out);

    const std::size_t start = out.size();
    bool forbidden = false;
    // For special URLs an empty host is an error, unlike the opaque case above.
    if (input.empty()) return base::fail(ParseError::invalid_international_domain_name);
    if (append_plain_domain(input, out, forbidden)) {
        if (forbidden) return base::fail(ParseError::invalid_domain_character);
    } else {
        auto ascii = input.find('%') == std::string_view::npos ? domain_to_ascii(input)
                                                                : domain_to_ascii(percent_decode(input));
        if (!ascii) return base::fail(ascii.error());
        out += ascii.value();
    }
    // Only the text this call appended, so the IPv4 check never sees the earlier parts of the URL.
    const std::string_view domain = std::string_view(out).substr(start);
    if (!ends_in_a_number(domain)) return HostKind::domain;
    auto address = parse_ipv4(domain);
    if (!address) return base::fail(address.error());
    out.resize(start);
    append_ipv4(out, address.value());
    return HostKind::ipv4;
}

}  // namespace url::detail
