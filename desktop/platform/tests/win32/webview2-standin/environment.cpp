// The two ways in: the loader's entry point and an installed runtime's, both
// answering with the environment that makes controllers and responses.
#include <cstdint>

#include "controller.h"
#include "web_resource.h"

namespace standin {
namespace {

// An environment can make controllers only while the browser process that was current at its
// creation lives. Once end_browser bumps the generation, every later creation fails with
// invalid_state.
class Environment : public ComObject<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // Logged before any check, so rejected calls are recorded too, together with whether the
        // browser had exited.
        log({{"call", "CreateCoreWebView2Controller"},
             {"parent_is_window", bool(IsWindow(parent))},
             {"parent", reinterpret_cast<std::uintptr_t>(parent)},
             {"browser_exited", browser_generation() != generation_}});
        // A null handler is rejected before the generation check, so it gets E_INVALIDARG even
        // after the browser exited.
        if (!handler) return E_INVALIDARG;
        if (browser_generation() != generation_) return invalid_state;
        // A runtime that never answers keeps the handler and stays silent.
        if (failing("silent-controller")) return S_OK;
        // The answer always arrives later from the UI loop, never within this call. The ComPtr
        // keeps the handler alive until the task runs.
        post([parent, handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)] {
            // Checked when the task runs; the failure names come from WEBVIEW2_STANDIN_FAIL, read
            // once by start.
            if (failing("controller")) {
                handler->Invoke(E_ACCESSDENIED, nullptr);
                return;
            }
            handler->Invoke(S_OK, make_controller(parent).Get());
        });
        return S_OK;
    }

    // Answers synchronously. A null reason or header text becomes an empty string, while content
    // is passed on as given.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        log({{"call", "CreateWebResourceResponse"},
             {"status", status},
             {"reason", text_or_null(reason)},
             {"ui_thread", on_ui_thread()}});
        // Logged first, so a call with a null out pointer is still recorded.
        if (!response) return E_POINTER;
        *response = make_response(content, status, reason ? reason : L"", headers ? headers : L"").Detach();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        log({{"call", "get_BrowserVersionString"}});
        // A fixed version text, whatever the environment was created with.
        return hand_out(L"0.0.0.0-standin", version);
    }

    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                             EventRegistrationToken*) override {
        // closed is false because an environment has no Close.
        return not_implemented(false, "add_NewBrowserVersionAvailable");
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return not_implemented(false, "remove_NewBrowserVersionAvailable");
    }

private:
    // Compared with the current generation on every controller creation.
    int generation_ = browser_generation();  // of the browser process it started
};

// GetModuleFileNameW returns the buffer size when the path is cut short, so the buffer doubles
// until the path fits. A 300-character path returns 260 the first time, then 300 from a
// 520-character buffer, and is trimmed to 300.
std::wstring module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(this_module(), path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The member-pointer getter lets one helper read any string option. Null options or a failed
// getter give JSON null; otherwise the COM-allocated string is converted and then freed with
// CoTaskMemFree.
json option_text(ICoreWebView2EnvironmentOptions* options,
                 HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
    LPWSTR value = nullptr;
    if (!options || FAILED((options->*getter)(&value))) return nullptr;
    json text = text_or_null(value);
    CoTaskMemFree(value);
    return text;
}

// Logs the creation with the caller's options, then answers from the loop.
HRESULT create(json record, ICoreWebView2EnvironmentOptions* options,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Stays FALSE when no options were given.
    BOOL single_sign_on = FALSE;
    if (options) options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
    // Records which copy of this module answered the call.
    record["module"] = utf8(module_path().c_str());
    record["arguments"] = option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
    record["language"] = option_text(options, &ICoreWebView2EnvironmentOptions::get_Language);
    record["target_version"] =
        option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion);
    record["single_sign_on"] = bool(single_sign_on);
    // The record is logged before the handler check, so every creation attempt appears in the log.
    log(record);
    if (!handler) return E_INVALIDARG;
    // Returns success but never calls the handler back, as a runtime that hangs would.
    if (failing("silent-environment")) return S_OK;
    post([handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler)] {
        if (failing("environment")) {
            handler->Invoke(E_ACCESSDENIED, nullptr);
            return;
        }
        // Each success makes a new Environment, tied to the browser generation current when this
        // task runs.
        handler->Invoke(S_OK, make<Environment>().Get());
    });
    return S_OK;
}

}  // namespace
}  // namespace standin

using namespace standin;

// The loader's entry point. start() comes first, so that the calling thread becomes the UI thread
// and the log is open before the first record. browser_folder is only recorded.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    start();
    json record{{"call", "CreateEnvironment"},
                {"entry", "loader"},
                {"browser_folder", text_or_null(browser_folder)},
                {"user_data_folder", text_or_null(user_data_folder)}};
    return create(record, options, handler);
}

// The entry point of an installed runtime. check_running_instance and runtime_type are only
// recorded.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type, PCWSTR user_data_folder,
                                                IUnknown* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    start();
    ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
    // If the options object lacks the interface, environment_options stays null and create logs
    // the options as absent.
    if (options) options->QueryInterface(IID_PPV_ARGS(&environment_options));
    json record{{"call", "CreateEnvironment"},
                {"entry", "embedded"},
                {"check_running_instance", check_running_instance},
                {"runtime_type", runtime_type},
                {"user_data_folder", text_or_null(user_data_folder)}};
    return create(record, environment_options.Get(), handler);
}
