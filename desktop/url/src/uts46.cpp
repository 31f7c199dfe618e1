// UTS #46 section 4 (Processing) followed by section 4.2 (ToASCII), each step
// as the standard numbers it. Processing stops at the first error, since
// ToASCII fails on any.
#include "uts46.h"

#include "bidi.h"
#include "joiners.h"
#include "normalization.h"
#include "punycode.h"
#include "unicode_tables.h"

namespace url::uts46 {
namespace {

using unicode::IdnaStatus;

// Returned for an ill-formed UTF-8 sequence; the URL Standard's decoder would
// put U+FFFD there, which is disallowed, so either way the domain fails.
constexpr char32_t kIllFormed = 0x110000;

// The code point of well-formed UTF-8 at i, moving i past it.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    std::size_t length;
    char32_t c;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return kIllFormed;
    }
    if (text.size() - i < length) return kIllFormed;
    for (std::size_t k = 0; k < length; ++k) {
        const unsigned char trail = byte(i++);
        if ((trail & 0xC0) != 0x80) return kIllFormed;
        c = (c << 6) | (trail & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kIllFormed;
    return c;
}

// Step 1, Map: valid and deviation code points stay (non-transitional),
// ignored ones go, mapped ones are replaced; a disallowed one is an error.
bool map(std::string_view domain, std::u32string& out) {
    out.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size();) {
        const char32_t c = next_code_point(domain, i);
        if (c == kIllFormed) return false;
        const std::uint16_t value = unicode::idna_value(c);
        switch (unicode::idna_status(value)) {
            case IdnaStatus::valid:
            case IdnaStatus::deviation:
                out.push_back(c);
                break;
            case IdnaStatus::mapped:
                out.append(unicode::idna_mapping(value));
                break;
            case IdnaStatus::ignored:
                break;
            case IdnaStatus::disallowed:
                return false;
        }
    }
    return true;
}

bool starts_with_ace_prefix(std::u32string_view label) {
    return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::u32string_view label) {
    for (char32_t c : label) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Section 4.1, Validity Criteria, for non-transitional processing; 1 (NFC)
// is checked by the caller where it can fail, 2 and 3 are for CheckHyphens,
// 9 (CheckBidi) needs the whole domain name.
bool is_valid_label(std::u32string_view label) {
    if (label.empty()) return true;
    // 4: without CheckHyphens, no "xn--" left after decoding.
    if (starts_with_ace_prefix(label)) return false;
    // 6: no combining mark first.
    if (unicode::properties(label.front()).mark) return false;
    for (char32_t c : label) {
        // 5: no FULL STOP (only a decoded label can hold one).
        if (c == '.') return false;
        // 7: valid or deviation.
        const IdnaStatus status = unicode::idna_status(unicode::idna_value(c));
        if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
    }
    // 8: CheckJoiners.
    return unicode::satisfies_joiner_rules(label);
}

// Step 4, Convert/Validate, for a label that starts with "xn--": the decoded
// label, or nothing.
std::optional<std::u32string> decode_ace_label(std::u32string_view label) {
    if (!is_ascii(label)) return std::nullopt;
    std::string ascii(label.begin() + 4, label.end());
    std::u32string decoded;
    if (!punycode::decode(ascii, decoded)) return std::nullopt;
    if (decoded.empty() || is_ascii(decoded)) return std::nullopt;
    // Criterion 1: a decoded label must already be in NFC.
    if (!unicode::is_nfc(decoded)) return std::nullopt;
    return decoded;
}

}  // namespace

std::optional<std::string> to_ascii(std::string_view domain) {
    // 1. Map.
    std::u32string mapped;
    if (!map(domain, mapped)) return std::nullopt;

    // 2. Normalize to NFC.
    std::u32string normalized = unicode::is_nfc_quick(mapped) ? std::move(mapped) : unicode::to_nfc(mapped);

    // 3. Break into labels at U+002E FULL STOP; 4. convert and validate each.
    std::u32string processed;
    processed.reserve(normalized.size());
    bool bidi_domain_name = false;
    for (std::size_t start = 0; start <= normalized.size();) {
        std::size_t end = normalized.find(U'.', start);
        if (end == std::u32string::npos) end = normalized.size();
        std::u32string_view label(normalized.data() + start, end - start);
        std::optional<std::u32string> decoded;
        if (starts_with_ace_prefix(label)) {
            decoded = decode_ace_label(label);
            if (!decoded) return std::nullopt;
            label = *decoded;
        }
        if (!is_valid_label(label)) return std::nullopt;
        bidi_domain_name = bidi_domain_name || unicode::is_rtl_label(label);
        processed.append(label);
        if (end < normalized.size()) processed.push_back(U'.');
        start = end + 1;
    }

    // Criterion 9, CheckBidi: in a Bidi domain name every label keeps the rule.
    // 4.2 ToASCII: each label with non-ASCII characters becomes "xn--" and its
    // Punycode.
    std::string ascii;
    ascii.reserve(processed.size() + 8);
    for (std::size_t start = 0; start <= processed.size();) {
        std::size_t end = processed.find(U'.', start);
        if (end == std::u32string::npos) end = processed.size();
        const std::u32string_view label(processed.data() + start, end - start);
        if (bidi_domain_name && !unicode::satisfies_bidi_rule(label)) return std::nullopt;
        if (is_ascii(label)) {
            for (char32_t c : label) ascii.push_back(static_cast<char>(c));
        } else {
            ascii += "xn--";
            if (!punycode::encode(label, ascii)) return std::nullopt;
        }
        if (end < processed.size()) ascii.push_back('.');
        start = end + 1;
    }
    return ascii;
}

}  // namespace url::uts46
