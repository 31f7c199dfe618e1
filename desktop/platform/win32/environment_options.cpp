/*
 * Supplies the options object that the web view environment is created with. It is a COM object
 * whose fields start as the browser arguments and the oldest runtime version, and whose property
 * getters and setters read and replace them. make_environment_options hands out a new one each
 * call.
 */
#include "environment_options.h"

#include <string>

namespace platform::win32 {
namespace {

// The oldest runtime with every interface the backend cannot do without
// (the first stable SDK's); newer settings are used where offered.
constexpr wchar_t oldest_runtime[] = L"86.0.616.0";

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return hand_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null value clears the field to an empty string rather than failing, as in each string
        // setter.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return hand_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

private:
    // Starts with the disabled features, so a caller that never sets arguments still gets them.
    std::wstring arguments_ = browser_arguments;
    std::wstring language_;  // the system's
    // Handed out unchanged by the getter unless a setter replaces it.
    std::wstring target_version_ = oldest_runtime;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
    return ComPtr<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions);
}

}  // namespace platform::win32
