#pragma once
// Bytes to text for the asset origin: percent escapes in request paths, and
// UTF-8 that must be valid before anyone reads it.
#include <string>
#include <string_view>

namespace platform {

// "%" and two hex digits become that byte; every other byte stays as it is.
std::string percent_decode(std::string_view text);

// The bytes as UTF-8, each ill-formed sequence (its longest invalid prefix)
// replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace platform
