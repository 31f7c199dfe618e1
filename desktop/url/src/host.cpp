#include "host.h"

#include "ipv4.h"
#include "ipv6.h"
#include "percent_encode.h"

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

Result<Host, ParseError> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) return fail(ParseError::invalid_domain_character);
    }
    if (input.empty()) return Host(EmptyHost{});
    OpaqueHost host;
    percent_encode(input, EncodeSet::c0_control, host.text);
    return Host(std::move(host));
}

}  // namespace

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail(ParseError::invalid_ipv6_address);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail(address.error());
        return Host(address.value());
    }
    if (is_opaque) return parse_opaque_host(input);

    auto ascii = input.find('%') == std::string_view::npos ? domain_to_ascii(input)
                                                            : domain_to_ascii(percent_decode(input));
    if (!ascii) return fail(ascii.error());
    if (ends_in_a_number(ascii.value())) {
        auto address = parse_ipv4(ascii.value());
        if (!address) return fail(address.error());
        return Host(address.value());
    }
    return Host(Domain{std::move(ascii.value())});
}

}  // namespace url::detail
