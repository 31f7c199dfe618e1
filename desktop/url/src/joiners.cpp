/*
 * The label is scanned for U+200C and U+200D. Either one is allowed right after a character of
 * combining class 9 (virama). A non-joiner is also allowed when joins_both_sides finds, past any
 * transparent characters, a left or dual joining character before it and a right or dual one after
 * it. Any other occurrence fails the whole label.
 */
#include "joiners.h"

#include "unicode_tables.h"

namespace url::unicode {
namespace {

constexpr char32_t zero_width_non_joiner = 0x200C;
constexpr char32_t zero_width_joiner = 0x200D;
constexpr std::uint8_t virama_class = 9;

// A.1's regular expression: (Joining_Type:{L,D})(Joining_Type:T)* before the
// non-joiner and (Joining_Type:T)*(Joining_Type:{R,D}) after it.
bool joins_both_sides(std::u32string_view label, std::size_t at) {
    bool before = false;
    // Counts down from the character before the non-joiner to the first one of the label.
    for (std::size_t i = at; i-- > 0;) {
        const JoiningType type = properties(label[i]).joining;
        if (type == JoiningType::T) continue;
        before = type == JoiningType::L || type == JoiningType::D;
        break;
    }
    if (!before) return false;
    // A label that ends after transparent characters has nothing to join on the right, so the
    // check fails.
    for (std::size_t i = at + 1; i < label.size(); ++i) {
        const JoiningType type = properties(label[i]).joining;
        if (type == JoiningType::T) continue;
        return type == JoiningType::R || type == JoiningType::D;
    }
    return false;
}

}  // namespace

bool satisfies_joiner_rules(std::u32string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (c != zero_width_non_joiner && c != zero_width_joiner) continue;
        // Both rules: allowed right after a virama.
        if (i > 0 && properties(label[i - 1]).combining_class == virama_class) continue;
        if (c == zero_width_non_joiner && joins_both_sides(label, i)) continue;
        return false;
    }
    return true;
}

}  // namespace url::unicode
