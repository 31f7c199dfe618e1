// Domain to ASCII as the URL Standard defines it: UTS #46 ToASCII for
// anything that is not plain ASCII, then the forbidden domain code point check.
#include <string>
#include <string_view>

#include "host.h"
#include "uts46.h"
#include "base/ascii.h"
#include "url/url.h"

namespace url {
namespace {

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    std::string ascii;
    if (is_ascii(domain)) {
        // ASCII domains map to their lower case; labels that look like
        // Punycode are taken as written, as web engines do.
        ascii = base::ascii::to_lower(domain);
    } else {
        auto mapped = uts46::to_ascii(domain);
        if (!mapped) return base::fail(ParseError::invalid_international_domain_name);
        ascii = std::move(*mapped);
    }
    if (ascii.empty()) return base::fail(ParseError::invalid_international_domain_name);
    for (char c : ascii) {
        if (detail::is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
            return base::fail(ParseError::invalid_domain_character);
        }
    }
    return ascii;
}

}  // namespace url
