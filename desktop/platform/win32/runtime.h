#pragma once
// Finding the WebView2 runtime on this machine, and asking it for an
// environment.
#include <functional>
#include <string>

#include "platform/error.h"
#include "webview2.h"

namespace platform::win32 {

// Starts creating an environment; `created` hears the outcome later, from the
// message loop. `user_data_folder` may be null (the runtime's default).
using CreateEnvironment = std::function<HRESULT(const wchar_t* user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created)>;

// In this order: Microsoft's loader, WebView2Loader.dll, beside the
// executable (it honours every documented variable and group policy); else
// the runtime in WEBVIEW2_BROWSER_EXECUTABLE_FOLDER when that is set; else the
// runtime the Edge updater registered, per machine, then per user. The error
// names what is missing and where the runtime comes from.
Result<CreateEnvironment> find_runtime();

}  // namespace platform::win32
