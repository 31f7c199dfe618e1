#include "runtime.h"

#include <filesystem>
#include <optional>

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t loader_name[] = L"WebView2Loader.dll";
// Inside a runtime's version folder: the embedded browser and its
// environment entry point. Neither is documented by Microsoft; the loader is
// the supported way, this is the fallback when none ships beside us.
constexpr wchar_t embedded_browser[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char embedded_entry[] = "CreateWebViewEnvironmentWithOptionsInternal";
// Where the Edge updater registers the WebView2 Runtime (its product id).
constexpr wchar_t registration[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char download_page[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

using LoaderEntry = CreateCoreWebView2EnvironmentWithOptionsFunction;
using EmbeddedEntry = HRESULT(STDAPICALLTYPE*)(bool check_running_instance, int runtime_type,
                                              PCWSTR user_data_folder, IUnknown* options,
                                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

std::string show(const fs::path& path) { return system::to_utf8(path.native()).value_or("?"); }

fs::path executable_folder() {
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

// Loads a DLL by its full path only: no search of other folders.
Result<HMODULE> load(const fs::path& dll) {
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return fail("cannot load " + show(dll) + ": " + system::error_text(GetLastError()));
    return module;
}

Result<CreateEnvironment> from_loader(const fs::path& dll) {
    auto module = load(dll);
    if (!module) return fail(module.error());
    auto entry = reinterpret_cast<LoaderEntry>(
        reinterpret_cast<void*>(GetProcAddress(*module, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!entry) return fail(show(dll) + " has no CreateCoreWebView2EnvironmentWithOptions");
    // The loader finds the runtime itself: no browser folder of ours.
    return CreateEnvironment([entry](const wchar_t* data, ICoreWebView2EnvironmentOptions* options,
                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
        return entry(nullptr, data, options, created);
    });
}

Result<CreateEnvironment> from_runtime_folder(const fs::path& folder) {
    const fs::path dll = folder / embedded_browser;
    auto module = load(dll);
    if (!module) return fail(module.error());
    auto entry = reinterpret_cast<EmbeddedEntry>(reinterpret_cast<void*>(GetProcAddress(*module, embedded_entry)));
    if (!entry) return fail(show(dll) + " has no " + embedded_entry);
    return CreateEnvironment([entry](const wchar_t* data, ICoreWebView2EnvironmentOptions* options,
                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
        // The loader's own variable for the data folder still wins, as it
        // does when the loader is used.
        const std::wstring chosen = system::environment_text(L"WEBVIEW2_USER_DATA_FOLDER").value_or(L"");
        return entry(true, 0, chosen.empty() ? data : chosen.c_str(), options, created);
    });
}

std::optional<std::wstring> registry_text(HKEY key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) return {};
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// The version folder of a registered runtime: its install location joined
// with its version ("pv"). An empty version or 0.0.0.0 marks an uninstalled one.
std::optional<fs::path> registered_runtime(HKEY root, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExW(root, registration, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return {};
    auto version = registry_text(key, L"pv");
    auto location = registry_text(key, L"location");
    RegCloseKey(key);
    if (!version || !location || version->empty() || *version == L"0.0.0.0" || location->empty()) return {};
    return fs::path(*location) / *version;
}

}  // namespace

Result<CreateEnvironment> find_runtime() {
    if (const fs::path loader = executable_folder() / loader_name; fs::exists(loader)) return from_loader(loader);

    if (const std::wstring folder = system::environment_text(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER").value_or(L"");
        !folder.empty())
        return from_runtime_folder(folder);

    // The per-machine registration lives in the 32-bit view of the registry.
    if (auto folder = registered_runtime(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) return from_runtime_folder(*folder);
    if (auto folder = registered_runtime(HKEY_CURRENT_USER, 0)) return from_runtime_folder(*folder);

    return fail(std::string("the WebView2 Runtime is not installed: no ") + "WebView2Loader.dll beside " +
                "the executable, no WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, and no runtime registered by the Edge " +
                "updater; install the Evergreen WebView2 Runtime from " + download_page);
}

}  // namespace platform::win32
