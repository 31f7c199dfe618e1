#pragma once
// The Bidi Rule for domain labels (RFC 5893 section 2).
#include <string_view>

namespace url::unicode {

// An RTL label holds a character of bidi class R, AL or AN; a domain name with
// one is a "Bidi domain name", and then every label must satisfy the rule.
bool is_rtl_label(std::u32string_view label);

// Conditions 1 to 6 of the Bidi Rule.
bool satisfies_bidi_rule(std::u32string_view label);

}  // namespace url::unicode
