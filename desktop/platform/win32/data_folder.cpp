#include "data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform::win32 {

std::optional<std::filesystem::path> webview_data_folder(std::string_view identifier) {
    PWSTR local_app_data = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local_app_data);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result))
        folder = std::filesystem::path(local_app_data) /
                 std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
    // Freed whether the call succeeded or not, as the call asks.
    CoTaskMemFree(local_app_data);
    return folder;
}

std::optional<std::filesystem::path> user_download_folder() {
    PWSTR downloads = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &downloads);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result)) folder = std::filesystem::path(downloads);
    CoTaskMemFree(downloads);
    return folder;
}

}  // namespace platform::win32
