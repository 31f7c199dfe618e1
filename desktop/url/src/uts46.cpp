// UTS #46 section 4 (Processing) followed by section 4.2 (ToASCII), each step
// as the standard numbers it. Processing stops at the first error, since
// ToASCII fails on any.
#include "uts46.h"

#include <algorithm>

#include "bidi.h"
#include "joiners.h"
#include "normalization.h"
#include "punycode.h"
#include "unicode_tables.h"
#include "base/ascii.h"

namespace url::uts46 {
namespace {

using unicode::IdnaStatus;

// Returned for an ill-formed UTF-8 sequence; the URL Standard's decoder would
// put U+FFFD there, which is disallowed, so either way the domain fails.
constexpr char32_t ill_formed = 0x110000;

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
        return ill_formed;
    }
    if (text.size() - i < length) return ill_formed;
    for (std::size_t k = 0; k < length; ++k) {
        const unsigned char trail = byte(i++);
        if ((trail & 0xC0) != 0x80) return ill_formed;
        c = (c << 6) | (trail & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return ill_formed;
    return c;
}

// Step 1, Map: valid and deviation code points stay (non-transitional),
// ignored ones go, mapped ones are replaced; a disallowed one is an error.
bool map(std::string_view domain, std::u32string& out) {
    out.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size();) {
        // The table maps ASCII upper case to lower case and keeps all other
        // ASCII (UseSTD3ASCIIRules is off; the generator checks it): no
        // look-up needed.
        if (static_cast<unsigned char>(domain[i]) < 0x80) {
            out.push_back(static_cast<char32_t>(base::ascii::to_lower(domain[i++])));
            continue;
        }
        const char32_t c = next_code_point(domain, i);
        if (c == ill_formed) return false;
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
// 9 (CheckBidi) needs the whole domain name. 7 (the status) is known to hold
// for a label that mapping produced and NFC left alone (`mapped_as_is`):
// mapping stops at disallowed code points, drops ignored ones, and the table
// generator checks that mapping values hold only valid code points.
bool is_valid_label(std::u32string_view label, bool mapped_as_is) {
    if (label.empty()) return true;
    // 4: without CheckHyphens, no "xn--" left after decoding.
    if (starts_with_ace_prefix(label)) return false;
    // 6: no combining mark first.
    if (unicode::properties(label.front()).mark) return false;
    bool has_joiner = false;
    for (char32_t c : label) {
        // 5: no FULL STOP (only a decoded label can hold one).
        if (c == '.') return false;
        if (c < 0x80) continue;  // all other ASCII is valid
        has_joiner = has_joiner || c == 0x200C || c == 0x200D;
        if (mapped_as_is) continue;
        // 7: valid or deviation.
        const IdnaStatus status = unicode::idna_status(unicode::idna_value(c));
        if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
    }
    // 8: CheckJoiners.
    return !has_joiner || unicode::satisfies_joiner_rules(label);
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

// Calls visit(label) for each label of the text, split at U+002E FULL STOP.
template <typename Visit>
bool for_each_label(std::u32string_view text, Visit visit) {
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(U'.', start), text.size());
        if (!visit(text.substr(start, end - start))) return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

}  // namespace

std::optional<std::string> to_ascii(std::string_view domain) {
    // 1. Map, into a buffer each thread keeps: host names are parsed on
    // every navigation, and this saves an allocation each time.
    thread_local std::u32string mapped;
    mapped.clear();
    if (!map(domain, mapped)) return std::nullopt;

    // 2. Normalize to NFC.
    const bool already_nfc = unicode::is_nfc_quick(mapped);
    std::u32string composed;
    if (!already_nfc) composed = unicode::to_nfc(mapped);
    const std::u32string_view normalized = already_nfc ? std::u32string_view(mapped) : composed;

    // 3. Break into labels at U+002E FULL STOP; 4. convert and validate each.
    // ACE labels are decoded here and again below, rather than kept: they are
    // rare, and keeping them would cost every domain a copy.
    bool bidi_domain_name = false;
    const bool valid = for_each_label(normalized, [&](std::u32string_view label) {
        std::optional<std::u32string> decoded;
        if (starts_with_ace_prefix(label)) {
            decoded = decode_ace_label(label);
            if (!decoded) return false;
            label = *decoded;
        }
        bidi_domain_name = bidi_domain_name || unicode::is_rtl_label(label);
        return is_valid_label(label, already_nfc && !decoded);
    });
    if (!valid) return std::nullopt;

    // Criterion 9, CheckBidi: in a Bidi domain name every label keeps the rule.
    // 4.2 ToASCII: each label with non-ASCII characters becomes "xn--" and its
    // Punycode.
    std::string ascii;
    ascii.reserve(domain.size() + 16);
    bool first = true;
    const bool encoded = for_each_label(normalized, [&](std::u32string_view label) {
        std::optional<std::u32string> decoded;
        if (starts_with_ace_prefix(label)) {
            decoded = decode_ace_label(label);
            label = *decoded;
        }
        if (bidi_domain_name && !unicode::satisfies_bidi_rule(label)) return false;
        if (!first) ascii.push_back('.');
        first = false;
        if (is_ascii(label)) {
            for (char32_t c : label) ascii.push_back(static_cast<char>(c));
        } else {
            ascii += "xn--";
            if (!punycode::encode(label, ascii)) return false;
        }
        return true;
    });
    if (!encoded) return std::nullopt;
    return ascii;
}

}  // namespace url::uts46
