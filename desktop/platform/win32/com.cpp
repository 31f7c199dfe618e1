#include "com.h"

#include <cstdio>

#include "system/windows_text.h"

namespace platform::win32 {

std::string take_text(LPWSTR text) {
    if (!text) return {};
    std::string utf8 = system::to_utf8(text).value_or("");
    CoTaskMemFree(text);
    return utf8;
}

std::string hresult_text(HRESULT result) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace platform::win32
