// Differential fuzzer: the library's domain to ASCII against ICU's UTS #46
// with the URL Standard's options. ICU's answer goes through the URL
// Standard's own steps around UTS #46 (the library's, on ASCII text); plain
// ASCII text, which domain to ASCII lower-cases without UTS #46, is compared
// at the library's UTS #46 step instead. The text is the input's code points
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
#include <vector>

#include "../src/punycode.h"
#include "../src/unicode_tables.h"
#include "../src/uts46.h"
#include "url/url.h"

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range stable[] = {
#include "idna_stable_code_points.inc"
};

bool is_stable(char32_t c) {
    const Range* end = std::end(stable);
    const Range* found = std::upper_bound(std::begin(stable), end, c,
                                          [](char32_t cp, const Range& r) { return cp < r.first; });
    return found != std::begin(stable) && c <= (found - 1)->last;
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
constexpr std::uint32_t ignored_errors =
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
    result.errors = info.errors & ~ignored_errors;
    if (result.errors == 0) result.ascii = out.substr(0, static_cast<std::size_t>(length));
    return result;
}

bool starts_with_ace_prefix(std::u32string_view label) {
    return label.size() >= 4 && label.substr(0, 4) == U"xn--";
}

// What the ACE labels of the text decode to, the text mapped with the IDNA
// table as the library maps it (enough to find "xn--" labels).
std::vector<std::u32string> decoded_ace_labels(const std::string& text) {
    std::u32string mapped;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
        i += length;
        const std::uint16_t value = url::unicode::idna_value(c);
        switch (url::unicode::idna_status(value)) {
            case url::unicode::IdnaStatus::mapped: mapped += url::unicode::idna_mapping(value); break;
            case url::unicode::IdnaStatus::ignored: break;
            default: mapped.push_back(c);
        }
    }
    std::vector<std::u32string> decoded_labels;
    for (std::size_t start = 0; start <= mapped.size();) {
        const std::size_t end = std::min(mapped.find(U'.', start), mapped.size());
        const std::u32string_view label(mapped.data() + start, end - start);
        start = end + 1;
        if (!starts_with_ace_prefix(label)) continue;
        std::string ascii;
        for (char32_t c : label.substr(4)) {
            if (c >= 0x80) break;
            ascii.push_back(static_cast<char>(c));
        }
        std::u32string decoded;
        if (ascii.size() == label.size() - 4 && url::punycode::decode(ascii, decoded)) {
            decoded_labels.push_back(std::move(decoded));
        }
    }
    return decoded_labels;
}

// Differences that are not processing differences, or that UTS #46 decides
// against ICU 72, which implements its Unicode 15.0 revision. Each names why.
const char* explained_difference(const std::string& text, const std::optional<std::string>& ours,
                                 const IcuResult& icu) {
    for (const std::u32string& label : decoded_ace_labels(text)) {
        // Punycode reaches every code point, not only those of the shared data.
        for (char32_t c : label) {
            if (c >= 0x80 && !is_stable(c)) return "an ACE label decodes to a code point whose data changed";
        }
        // Section 4.1, Validity Criteria, step 4 (since Unicode 15.1): without
        // CheckHyphens a label must not begin with "xn--", decoded or not.
        if (!ours && icu.ascii && starts_with_ace_prefix(label)) {
            return "validity criterion 4: a decoded label begins with xn--";
        }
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
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const IcuResult icu = icu_to_ascii(text);
    std::optional<std::string> ours;
    std::optional<std::string> expected = icu.ascii;
    if (ascii) {
        ours = url::uts46::to_ascii(text);
    } else {
        if (auto result = url::domain_to_ascii(text)) ours = std::move(result.value());
        if (expected) {
            auto result = url::domain_to_ascii(*expected);
            expected = result ? std::optional(std::move(result.value())) : std::nullopt;
        }
    }
    if (ours == expected || explained_difference(text, ours, icu)) return 0;
    std::fprintf(stderr, "domain to ASCII differs from ICU's\n");
    print_text("text", text);
    print_text("ours", ours.value_or("(failure)"));
    print_text("ICU ", expected.value_or("(failure)"));
    std::fprintf(stderr, "  ICU errors: 0x%X\n", icu.errors);
    std::abort();
}
