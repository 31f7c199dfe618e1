/*
 * Converts texts the runtime hands out into UTF-8 strings and frees their memory.
 */
#include "com.h"

#include "system/windows_text.h"

namespace platform::win32 {

std::string take_text(LPWSTR text) {
    if (!text) return {};
    // A text that cannot be converted comes back empty, and is still freed.
    std::string utf8 = system::to_utf8(text).value_or("");
    CoTaskMemFree(text);
    return utf8;
}

}  // namespace platform::win32
