// Differential fuzzer: the library's UTS #46 ToASCII against ICU's, with the
// URL Standard's options on both sides. The text is the input's code points
// that are ASCII or whose Unicode data is the same in ICU's Unicode version
// and in the library's (idna_stable_code_points.inc); the rest is dropped, so
// that a difference means different processing, not different data.
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "../src/punycode.h"
#include "../src/uts46.h"

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kStable[] = {
#include "idna_stable_code_points.inc"
};

bool is_stable(char32_t c) {
    const Range* end = std::end(kStable);
    const Range* found = std::upper_bound(std::begin(kStable), end, c,
                                          [](char32_t cp, const Range& r) { return cp < r.first; });
    return found != std::begin(kStable) && c <= (found - 1)->last;
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The input read as UTF-8, keeping only the code points both sides agree on;
// ill-formed bytes are skipped.
std::string stable_text(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > bytes.size()) {
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool well_formed = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto trail = static_cast<unsigned char>(bytes[i + k]);
            well_formed = well_formed && (trail & 0xC0) == 0x80;
            c = (c << 6) | (trail & 0x3F);
        }
        i += well_formed ? length : 1;
        if (well_formed && c <= 0x10FFFF && is_stable(c)) append_utf8(c, text);
    }
    return text;
}

// ICU checks hyphens and DNS lengths always; the URL Standard turns both off.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IcuResult {
    std::optional<std::string> ascii;
    std::uint32_t errors = 0;
};

IcuResult icu_to_ascii(const std::string& text) {
    static UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* created =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_FAILURE(status)) std::abort();
        return created;
    }();
    std::string out(text.size() * 4 + 64, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status)) std::abort();  // the buffer is large enough for any output
    IcuResult result;
    result.errors = info.errors & ~kIgnoredErrors;
    if (result.errors == 0) result.ascii = out.substr(0, static_cast<std::size_t>(length));
    return result;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// Differences that UTS #46 decides against ICU 72, which implements its
// Unicode 15.0 revision; each names the rule that decides it.
const char* newer_rule_against_icu(const std::string& text, const std::optional<std::string>& ours,
                                   const IcuResult& icu) {
    if (ours || !icu.ascii) return nullptr;
    // Section 4.1, Validity Criteria, step 4 (since Unicode 15.1): without
    // CheckHyphens a label must not begin with "xn--" -- also after decoding.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('.', start), text.size());
        std::string_view label(text.data() + start, end - start);
        std::u32string decoded;
        if (starts_with_ace_prefix(label) && url::punycode::decode(label.substr(4), decoded) &&
            decoded.size() >= 4 && (decoded[0] | 0x20) == 'x' && (decoded[1] | 0x20) == 'n' && decoded[2] == '-' &&
            decoded[3] == '-') {
            return "validity criterion 4: a decoded label begins with xn--";
        }
        start = end + 1;
    }
    return nullptr;
}

void print_text(const char* name, const std::string& text) {
    std::fprintf(stderr, "  %s:", name);
    for (unsigned char c : text) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "  \"%s\"\n", text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = stable_text({reinterpret_cast<const char*>(data), size});
    const std::optional<std::string> ours = url::uts46::to_ascii(text);
    const IcuResult icu = icu_to_ascii(text);
    if (ours == icu.ascii || newer_rule_against_icu(text, ours, icu)) return 0;
    std::fprintf(stderr, "domain to ASCII differs from ICU's\n");
    print_text("text", text);
    print_text("ours", ours.value_or("(failure)"));
    print_text("ICU ", icu.ascii.value_or("(failure)"));
    std::fprintf(stderr, "  ICU errors: 0x%X\n", icu.errors);
    std::abort();
}
