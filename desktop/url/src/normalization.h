#pragma once
// Unicode Normalization Form C (UAX #15) over the library's own tables.
#include <string>
#include <string_view>

namespace url::unicode {

// True when the text is certainly in NFC by the quick check (all NFC_QC=Yes,
// combining classes in canonical order); false means "maybe not".
bool is_nfc_quick(std::u32string_view text);

// The text in NFC.
std::u32string to_nfc(std::u32string_view text);

inline bool is_nfc(std::u32string_view text) { return is_nfc_quick(text) || to_nfc(text) == text; }

}  // namespace url::unicode
