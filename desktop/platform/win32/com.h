#pragma once
// COM as the WebView2 runtime speaks it: pointers that hold a reference, and
// handler objects whose one method, Invoke, calls a function of ours.
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>

#include "webview2.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

// An event or completion handler: the runtime holds references to it for as
// long as it may call it.
template <typename Interface, typename... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid != __uuidof(IUnknown) && iid != __uuidof(Interface)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

private:
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> invoke_;
};

template <typename Interface, typename Function>
ComPtr<Interface> make_handler(Function invoke) {
    ComPtr<Interface> handler;
    handler.Attach(new Handler<Interface>(std::move(invoke)));
    return handler;
}

// A text the runtime hands out (CoTaskMemAlloc'ed), as UTF-8; freed here.
std::string take_text(LPWSTR text);

// "0x80070005": how an HRESULT is shown to people.
std::string hresult_text(HRESULT result);

}  // namespace platform::win32
