// Domain to ASCII: UTS #46 through ICU with the URL Standard's options, then
// the forbidden domain code point check.
#include <unicode/uidna.h>

#include <string>

#include "url/ascii.h"
#include "url/url.h"

namespace url {
namespace {

// ICU always checks hyphens and DNS lengths; the web's URLs allow both
// (CheckHyphens and VerifyDnsLength are off), so these errors are ignored.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The mapper is immutable and safe to share between threads.
const UIDNA* uts46() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Transitional processing and UseSTD3ASCIIRules stay off by leaving
        // out their flags.
        UIDNA* idna = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Forbidden host code points, plus C0 controls, '%' and DEL.
bool is_forbidden_domain_code_point(unsigned char c) {
    if (c <= 0x20 || c == '%' || c == 0x7F) return true;
    switch (c) {
        case '#': case '/': case ':': case '<': case '>': case '?': case '@':
        case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

Result<std::string, ParseError> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna) return fail(ParseError::invalid_international_domain_name);
    std::string out(domain.size() * 2 + 16, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
            return fail(ParseError::invalid_international_domain_name);
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

}  // namespace

Result<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    std::string ascii;
    if (is_ascii(domain)) {
        // ASCII domains map to their lower case; labels that look like
        // Punycode are taken as written, as web engines do.
        ascii = ascii::to_lower(domain);
    } else {
        auto mapped = uts46_to_ascii(domain);
        if (!mapped) return mapped;
        ascii = std::move(mapped.value());
    }
    if (ascii.empty()) return fail(ParseError::invalid_international_domain_name);
    for (char c : ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return fail(ParseError::invalid_domain_character);
        }
    }
    return ascii;
}

}  // namespace url
