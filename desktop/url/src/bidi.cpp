#include "bidi.h"

#include "unicode_tables.h"

namespace url::unicode {
namespace {

BidiClass bidi_class(char32_t c) { return properties(c).bidi; }

template <typename... Classes>
bool is_one_of(BidiClass c, Classes... classes) {
    return ((c == classes) || ...);
}

}  // namespace

bool is_rtl_label(std::u32string_view label) {
    for (char32_t c : label) {
        if (c < 0x80) continue;  // no ASCII character is R, AL or AN
        if (is_one_of(bidi_class(c), BidiClass::R, BidiClass::AL, BidiClass::AN)) return true;
    }
    return false;
}

bool satisfies_bidi_rule(std::u32string_view label) {
    if (label.empty()) return true;
    using enum BidiClass;
    // 1: the first character decides the label's direction.
    const BidiClass first = bidi_class(label.front());
    if (!is_one_of(first, L, R, AL)) return false;
    const bool rtl = first != L;

    // 3 and 6: the last character that is not NSM.
    std::size_t end = label.size();
    while (end > 0 && bidi_class(label[end - 1]) == NSM) --end;
    const BidiClass last = bidi_class(label[end - 1]);
    if (rtl ? !is_one_of(last, R, AL, EN, AN) : !is_one_of(last, L, EN)) return false;

    bool has_en = false, has_an = false;
    for (char32_t c : label) {
        const BidiClass type = bidi_class(c);
        // 2 and 5: the classes each direction allows.
        if (rtl ? !is_one_of(type, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM)
                : !is_one_of(type, L, EN, ES, CS, ET, ON, BN, NSM)) {
            return false;
        }
        has_en |= type == EN;
        has_an |= type == AN;
    }
    // 4: an RTL label holds European or Arabic digits, not both.
    return !(rtl && has_en && has_an);
}

}  // namespace url::unicode
