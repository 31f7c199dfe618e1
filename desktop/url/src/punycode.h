#pragma once
// Punycode (RFC 3492): the ASCII form of a domain label's code points.
#include <string>
#include <string_view>

namespace url::punycode {

// Decodes the part of a label after "xn--". False on a character that is no
// digit, a code point that no integer or no Unicode scalar value can hold, or
// non-ASCII input; `out` is then unspecified.
bool decode(std::string_view input, std::u32string& out);

// Appends the encoding of `label` (without "xn--") to `out`; false on overflow.
bool encode(std::u32string_view label, std::string& out);

}  // namespace url::punycode
