#pragma once
// Text as Windows' own calls take and give it (UTF-16), and the system's
// description of an error code. Defined in windows.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

std::wstring to_utf16(std::string_view text);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view text);
// The system's text for an error code, followed by the code.
std::string error_text(DWORD code);

}  // namespace platform::system
