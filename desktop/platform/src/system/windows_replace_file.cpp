#include <windows.h>

#include "system/replace_file.h"
#include "windows_text.h"

namespace platform::system {

// The new file is made for this user only by the profile folder it is in.
bool replace_file(const std::string& path, std::string_view contents) {
    const std::wstring target = to_utf16(path);
    const std::wstring fresh = target + L".new";
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool written = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &wrote, nullptr) &&
                   wrote == contents.size() && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    if (written && MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(fresh.c_str());
    return false;
}

}  // namespace platform::system
