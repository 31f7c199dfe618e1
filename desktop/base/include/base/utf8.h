#pragma once
// UTF-8 as the program checks and repairs it.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// U+FFFD, what each ill-formed sequence becomes.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The UTF-8 sequence at the start of a non-empty text: its length and
// whether it is well-formed. An ill-formed one is as long as its maximal
// subpart, the bytes that one U+FFFD replaces when decoding.
struct Utf8Sequence {
    std::size_t length;
    bool well_formed;
};
Utf8Sequence next_utf8_sequence(std::string_view text);

// Whether the bytes are well-formed UTF-8 (what to_valid_utf8 leaves alone).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each ill-formed sequence (its maximal subpart) replaced
// by one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace base
