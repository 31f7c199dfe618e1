#pragma once
// Finding the WebView2 runtime on this machine, and asking it for an
// environment.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/manifest.h"
#include "webview2.h"

namespace platform::win32 {

// Starts creating an environment; `created` hears the outcome later, from the
// message loop. `user_data_folder` may be null (the runtime's default).
using CreateEnvironment = std::function<HRESULT(const wchar_t* user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created)>;

// The folder of the runtime the application brings along, as the manifest's
// install mode names it (relative to the executable's folder); empty for the
// Evergreen runtime installed on the machine.
std::filesystem::path browser_folder(const WebViewInstallMode& install, const std::filesystem::path& executable_folder);

// Through Microsoft's loader, WebView2Loader.dll, beside the executable: it
// finds the runtime `install` names and honours every documented variable and
// group policy. Without the loader the error names it and asks to reinstall
// `application`; without a runtime it says where the runtime comes from.
Result<CreateEnvironment> find_runtime(const std::string& application, const WebViewInstallMode& install);

}  // namespace platform::win32
