#pragma once
// COM as the WebView2 runtime speaks it: pointers that hold a reference,
// objects of ours behind an interface, handler objects whose one method,
// Invoke, calls a function of ours, and texts handed out.
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "webview2.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

// IUnknown for an object of ours: its reference count, and QueryInterface
// for IUnknown and `Interface` (with its bases, which share its vtable).
template <typename Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = offers(iid) ? static_cast<Interface*>(this) : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    virtual bool offers(REFIID iid) const { return iid == __uuidof(IUnknown) || iid == __uuidof(Interface); }

private:
    std::atomic<ULONG> references_{0};
};

template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

// An event or completion handler: the runtime holds references to it for as
// long as it may call it.
template <typename Interface, typename... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public ComObject<Interface> {
public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

private:
    std::function<HRESULT(Args...)> invoke_;
};

template <typename Interface, typename Function>
ComPtr<Interface> make_handler(Function invoke) {
    return ComPtr<Interface>(new Handler<Interface>(std::move(invoke)));
}

// A copy of `text` as COM hands texts out: the receiver frees it with
// CoTaskMemFree.
inline HRESULT hand_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    text.copy(*out, text.size());
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// A text the runtime hands out (CoTaskMemAlloc'ed), as UTF-8; freed here.
std::string take_text(LPWSTR text);

}  // namespace platform::win32
