// The Unicode data domain to ASCII reads, generated into unicode_tables.cpp by
// tools/unicode_tables.py: per code point, its IDNA status and mapping and the
// properties that normalisation, the joiner rules and the bidi rule need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace url::unicode {

// The IDNA mapping table's statuses, with UseSTD3ASCIIRules off.
enum class IdnaStatus : std::uint8_t { valid, mapped, ignored, disallowed, deviation };

// The bidi classes the bidi rule names; all others are `other`.
enum class BidiClass : std::uint8_t { L, R, AL, EN, ES, ET, AN, CS, NSM, BN, ON, other };

enum class JoiningType : std::uint8_t { U, C, D, L, R, T };

struct Properties {
    std::uint8_t combining_class;
    BidiClass bidi;
    JoiningType joining;
    bool mark;                  // General_Category Mark (Mn, Mc, Me)
    bool nfc_quick_check_yes;   // NFC_Quick_Check=Yes
};

struct Decomposition {
    char32_t code_point;
    std::uint16_t offset;
    std::uint8_t length;
};

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

namespace tables {
extern const std::uint8_t idna_stage1[];
extern const std::uint16_t idna_stage2[];
extern const std::uint16_t mapping_offsets[];
extern const char32_t mapping_data[];
extern const std::uint8_t properties_stage1[];
extern const std::uint8_t properties_stage2[];
extern const Properties property_records[];
extern const Decomposition decompositions[];
extern const std::size_t decomposition_count;
extern const char32_t decomposition_data[];
extern const Composition compositions[];
extern const std::size_t composition_count;
}  // namespace tables

constexpr unsigned block_shift = 7;
constexpr char32_t block_mask = (1u << block_shift) - 1;

inline IdnaStatus idna_status(std::uint16_t value) { return static_cast<IdnaStatus>(value & 7); }

// The IDNA table's value for a code point: status and, when mapped, mapping.
inline std::uint16_t idna_value(char32_t c) {
    return tables::idna_stage2[(tables::idna_stage1[c >> block_shift] << block_shift) | (c & block_mask)];
}

inline std::u32string_view idna_mapping(std::uint16_t value) {
    const unsigned id = value >> 3;
    return {tables::mapping_data + tables::mapping_offsets[id],
            static_cast<std::size_t>(tables::mapping_offsets[id + 1] - tables::mapping_offsets[id])};
}

inline const Properties& properties(char32_t c) {
    return tables::property_records[tables::properties_stage2[(tables::properties_stage1[c >> block_shift] << block_shift) |
                                                         (c & block_mask)]];
}

}  // namespace url::unicode
