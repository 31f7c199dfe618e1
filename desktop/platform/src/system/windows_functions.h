#pragma once
// Functions of system DLLs that only newer Windows versions have. The
// executable imports only what Windows 10 1507 offers, so that it loads there;
// newer calls are looked up when used. Defined inline.
#include <windows.h>

namespace platform::system {

// `name` from the system DLL `module`; null where this Windows lacks it.
template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
    HMODULE library = GetModuleHandleW(module);
    if (!library) library = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace platform::system
