#pragma once
// Where web views keep their profile (cookies, caches, storage) unless they
// name a folder of their own.
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::win32 {

// The user's local application-data folder joined with the application's
// identifier. Nothing when the system cannot say where that folder is: the
// web view then keeps its own default, and nothing is reported. The folder is
// not created here; the web view creates it.
std::optional<std::filesystem::path> webview_data_folder(std::string_view identifier);

// The user's download folder, made when missing; nothing when the system
// cannot say where it is or make it.
std::optional<std::filesystem::path> user_download_folder();

}  // namespace platform::win32
