// The Windows backend: top-level Win32 windows on the main thread's message
// loop. The web view inside them (WebView2) is not built yet: until it is,
// a window's client area stays empty, nothing requests the asset origin and
// no page can reach the bridge.
#include <objbase.h>
#include <windows.h>

#include <map>

#include "backend.h"
#include "icon_source.h"
#include "window.h"
#include "window_icon.h"

namespace platform {
namespace {

// Posted to the loop's own thread: the loop is up.
constexpr UINT ready_message = WM_APP + 1;

class Win32Backend final : public Backend {
public:
    Win32Backend(HINSTANCE instance, const std::optional<Icon>& icon) : instance_(instance) {
        // The system's large icon for the caption and task switcher, and the
        // same pixels for the small one: it scales them down itself.
        if (icon) icon_ = win32::make_window_icon(*icon);
    }
    ~Win32Backend() override {
        if (icon_) DestroyIcon(icon_);
    }

    void run(std::function<void()> ready) override {
        PostThreadMessageW(GetCurrentThreadId(), ready_message, 0, 0);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == ready_message) {
                ready();
                continue;
            }
            if (message.hwnd == nullptr && message.message == WM_TIMER) {
                run_timer(message.wParam);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void quit() override { PostQuitMessage(0); }

    // A thread timer: its message comes through the loop without a window.
    void after(std::chrono::milliseconds delay, std::function<void()> task) override {
        const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), nullptr);
        if (id) timers_.emplace(id, std::move(task));
    }

    Status open_window(const NativeWindowRequest& request, WebViewClient& client) override {
        auto window = win32::open_native_window(instance_, request, client, icon_, icon_);
        if (!window) return fail(window.error());
        return Done{};
    }

private:
    void run_timer(UINT_PTR id) {
        KillTimer(nullptr, id);
        auto timer = timers_.find(id);
        if (timer == timers_.end()) return;
        auto task = std::move(timer->second);
        timers_.erase(timer);
        task();
    }

    HINSTANCE instance_;
    HICON icon_ = nullptr;
    std::map<UINT_PTR, std::function<void()>> timers_;
};

}  // namespace

// WebView2 reaches a private scheme as a host of its own.
AssetOrigin engine_asset_origin(std::string_view scheme) { return host_asset_origin(scheme); }

// No web view yet, so no channel: the script reports the bridge unavailable.
std::string_view engine_bridge_transport() { return "  var send = null;"; }

std::unique_ptr<IconSource> executable_icon_source(std::span<const std::uint8_t>) {
    return std::make_unique<win32::ModuleIconSource>();
}

Result<std::unique_ptr<Backend>> start_backend(const Context& context, const AssetOrigin&, AssetHandler) {
    // Web views are COM objects living on this thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return fail("cannot start COM on the main thread");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (auto registered = win32::register_window_class(instance); !registered) return fail(registered.error());
    return std::unique_ptr<Backend>(std::make_unique<Win32Backend>(instance, context.default_window_icon));
}

}  // namespace platform
