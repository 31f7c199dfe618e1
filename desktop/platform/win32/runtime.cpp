/*
 * Finds the WebView2 runtime through the loader DLL beside the executable and hands back a
 * function that creates environments with it. find_runtime resolves the runtime folder (a fixed
 * one from the install mode, or none for the installed runtime), loads the loader by full path and
 * takes its two entry points. It then asks for an available version before anything else, so that
 * a missing runtime becomes a message. The loader stays loaded, because the returned function
 * calls into it.
 */
#include "runtime.h"

#include <filesystem>

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

namespace fs = std::filesystem;

// Microsoft's loader ships beside the executable: it finds the installed
// runtime (or the one WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names) and honours
// every documented variable, channel and group policy.
constexpr wchar_t loader_name[] = L"WebView2Loader.dll";
constexpr char download_page[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

// A path as UTF-8 for messages, or "?" when it cannot be converted.
std::string show(const fs::path& path) { return system::to_utf8(path.native()).value_or("?"); }

fs::path executable_folder() {
    // GetModuleFileNameW returns the buffer's size when it truncates, so the buffer doubles until
    // the length fits: 260, 520, 1040 characters and so on.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

template <typename Function>
Result<Function> entry(HMODULE module, const fs::path& dll, const char* name) {
    auto found = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!found) return fail(show(dll) + " has no " + name);
    return found;
}

}  // namespace

fs::path browser_folder(const WebViewInstallMode& install, const fs::path& executable_folder) {
    const auto* fixed = std::get_if<FixedRuntime>(&install);
    if (!fixed) return {};
    // A relative folder lies under the executable's, so "runtime" becomes <executable
    // folder>/runtime; an empty result means the installed runtime.
    return fixed->folder.is_absolute() ? fixed->folder : executable_folder / fixed->folder;
}

Result<CreateEnvironment> find_runtime(const std::string& application, const WebViewInstallMode& install) {
    const fs::path folder = executable_folder();
    const fs::path browser = browser_folder(install, folder);
    const wchar_t* browser_or_installed = browser.empty() ? nullptr : browser.c_str();
    const fs::path dll = folder / loader_name;
    if (!fs::exists(dll)) return fail(show(loader_name) + " is missing from " + show(folder) + ": reinstall " + application);
    // By its full path only: no search of other folders.
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return fail("cannot load " + show(dll) + ": " + system::error_text(GetLastError()));
    auto available = entry<GetAvailableCoreWebView2BrowserVersionStringFunction>(
        module, dll, "GetAvailableCoreWebView2BrowserVersionString");
    if (!available) return fail(available.error());
    auto create = entry<CreateCoreWebView2EnvironmentWithOptionsFunction>(
        module, dll, "CreateCoreWebView2EnvironmentWithOptions");
    if (!create) return fail(create.error());

    // The loader looks for a runtime the same way for both calls: asked first,
    // so that no window shows when there is none.
    LPWSTR version = nullptr;
    const HRESULT found = (*available)(browser_or_installed, &version);
    const bool installed = SUCCEEDED(found) && version;
    CoTaskMemFree(version);
    // Missing means the query succeeded with no version or reported ERROR_FILE_NOT_FOUND; any
    // other failure falls through to the general message below.
    const bool missing = !installed && (SUCCEEDED(found) || found == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    if (missing && !browser.empty())
        return fail("the WebView2 runtime is missing from " + show(browser) + ": reinstall " + application);
    if (missing)
        return fail(std::string("the WebView2 Runtime is not installed; install the Evergreen WebView2 Runtime from ") +
                    download_page);
    if (FAILED(found)) return fail("the WebView2 runtime cannot be found: " + system::code_text(found));

    // The entry point and the folder are captured by value, so the folder's string outlives this
    // call. Passing the same null-or-folder argument as the version query keeps both calls looking
    // at one runtime.
    return CreateEnvironment([create = *create, browser](const wchar_t* data, ICoreWebView2EnvironmentOptions* options,
                                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
        return create(browser.empty() ? nullptr : browser.c_str(), data, options, created);
    });
}

}  // namespace platform::win32
