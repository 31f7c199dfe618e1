#pragma once
// Text as Windows' own calls take and give it (UTF-16), the environment as
// Windows keeps it, and how error and status codes are shown. Defined in
// windows.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

std::wstring to_utf16(std::string_view text);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view text);
// A variable of the process environment as UTF-16; nothing when it is not set
// (an empty value is set).
std::optional<std::wstring> environment_text(std::wstring_view name);
// "0x80070005": how a status code (an HRESULT, an NTSTATUS) is shown.
std::string code_text(long code);
// The system's text for an error code, followed by the code.
std::string error_text(DWORD code);

}  // namespace platform::system
