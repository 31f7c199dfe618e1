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

}  // namespace url::detail
