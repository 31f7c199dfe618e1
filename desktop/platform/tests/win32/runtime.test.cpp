/*
 * Checks which runtime folder browser_folder picks for each WebView install mode, given the
 * executable's path.
 */
#include <gtest/gtest.h>

#include "runtime.h"

namespace {

// The manifest's install mode decides which runtime the loader is asked for.
TEST(BrowserFolder, IsTheBroughtRuntimesOrNoneForTheInstalledOne) {
    const std::filesystem::path executable = L"C:\\Program Files\\App";
    struct Case {
        platform::WebViewInstallMode install;
        std::filesystem::path folder;
    };
    // A bootstrapper install gives an empty path. A relative fixed runtime is joined onto the
    // given path, and an absolute one stays as written.
    const Case cases[] = {
        {platform::DownloadBootstrapper{.silent = true}, {}},
        {platform::FixedRuntime{L"runtime"}, L"C:\\Program Files\\App\\runtime"},
        {platform::FixedRuntime{L"D:\\WebView2"}, L"D:\\WebView2"},
    };
    // The case's folder is streamed with a failure, so a mismatch shows which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(platform::win32::browser_folder(c.install, executable), c.folder) << c.folder;
}

}  // namespace
