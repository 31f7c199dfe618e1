#pragma once
// Bytes to text as URLs read them: percent escapes become bytes, and bytes
// become well-formed UTF-8.
#include <string>
#include <string_view>

namespace url {

// Replaces each "%XX" (two hex digits) by its byte; other '%' stay as they are.
std::string percent_decode(std::string_view input);

// Whether the bytes are well-formed UTF-8 (what to_valid_utf8 leaves alone).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each ill-formed sequence (its maximal subpart) replaced
// by one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace url
