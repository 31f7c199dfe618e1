/*
 * Finds per-user shell folders through SHGetKnownFolderPath: the local application-data folder
 * joined with the identifier, for web-view profiles, and the download folder, made when missing.
 */
#include "data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform::win32 {
namespace {

// Nothing when the call fails; the path is copied out before the system's buffer is freed.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, DWORD flags) {
    PWSTR found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, flags, nullptr, &found);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result)) folder = std::filesystem::path(found);
    // Freed whether the call succeeded or not, as the call asks.
    CoTaskMemFree(found);
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> webview_data_folder(std::string_view identifier) {
    const auto local_app_data = known_folder(FOLDERID_LocalAppData, KF_FLAG_DEFAULT);
    if (!local_app_data) return std::nullopt;
    // The identifier's bytes are read as UTF-8, so "app.id" gives the path LocalAppData\app.id.
    return *local_app_data / std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
}

std::optional<std::filesystem::path> user_download_folder() { return known_folder(FOLDERID_Downloads, KF_FLAG_CREATE); }

}  // namespace platform::win32
