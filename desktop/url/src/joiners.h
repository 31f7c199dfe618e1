#pragma once
// The CONTEXTJ rules for ZERO WIDTH NON-JOINER and ZERO WIDTH JOINER
// (RFC 5892 appendix A.1 and A.2).
#include <string_view>

namespace url::unicode {

// True when every U+200C and U+200D in the label stands where its rule allows.
bool satisfies_joiner_rules(std::u32string_view label);

}  // namespace url::unicode
