#pragma once
// What the web views' environment is created with: the browser arguments,
// and nothing else of ours.
#include "com.h"

namespace platform::win32 {

// Browser features the web views run without: the runtime's own pop-up UI
// for web pages and PDFs, and its reputation checks of downloads and sites.
inline constexpr wchar_t browser_arguments[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace platform::win32
