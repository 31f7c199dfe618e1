#pragma once
// The text the state machine reads.
#include <string>
#include <string_view>

namespace url::detail {

// Drops leading and trailing C0 control and space characters, removes every
// tab, line feed and carriage return, and replaces each ill-formed UTF-8
// sequence by U+FFFD. Returns a view of raw when nothing needs changing and
// of storage otherwise.
std::string_view clean_input(std::string_view raw, std::string& storage);

// The UTF-8 sequence at the start of a non-empty text: its length and
// whether it is well-formed. An ill-formed one is as long as its maximal
// subpart, the bytes that one U+FFFD replaces when decoding.
struct Utf8Sequence {
    std::size_t length;
    bool well_formed;
};
Utf8Sequence next_utf8_sequence(std::string_view text);

}  // namespace url::detail
