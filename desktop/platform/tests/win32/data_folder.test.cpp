#include <gtest/gtest.h>
#include <windows.h>

#include "data_folder.h"

namespace {

TEST(WebViewDataFolder, IsTheIdentifierInsideTheUsersLocalApplicationData) {
    // The system also hands every program that folder as LOCALAPPDATA.
    wchar_t local_app_data[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, DWORD(MAX_PATH));

    const auto folder = platform::win32::webview_data_folder("org.example.data-folder-test");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->wstring(), std::wstring(local_app_data) + L"\\org.example.data-folder-test");
    // Left for the web view to make.
    EXPECT_FALSE(std::filesystem::exists(*folder));
}

}  // namespace
