// The Windows backend: top-level Win32 windows on the main thread's message
// loop, each holding a WebView2 web view.
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <windows.h>

#include <thread>

#include "backend.h"
#include "bridge.h"
#include "completion.h"
#include "data_folder.h"
#include "dpi.h"
#include "environment_options.h"
#include "executable_icon.h"
#include "instance.h"
#include "probe.h"
#include "runtime.h"
#include "system/windows_text.h"
#include "web_view.h"
#include "window.h"
#include "window_icon.h"

namespace platform {
namespace {

class Win32Backend final : public Backend {
public:
    Win32Backend(HINSTANCE instance, const Context& context, std::unique_ptr<win32::MainThread> main_thread,
                 const AssetOrigin& asset_origin, AssetHandler assets)
        : instance_(instance),
          identifier_(context.manifest.identity.identifier),
          application_(context.manifest.identity.product_name.value_or(identifier_)),
          webview_install_(context.manifest.packaging.webview_install),
          main_thread_(std::move(main_thread)),
          asset_origin_(asset_origin),
          assets_(std::move(assets)) {
        // The system's large icon for the caption and task switcher, and the
        // same pixels for the small one: it scales them down itself.
        if (context.default_window_icon) icon_ = win32::make_window_icon(*context.default_window_icon);
    }
    ~Win32Backend() override {
        if (icon_) DestroyIcon(icon_);
    }

    void run(std::function<void()> ready) override {
        main_thread_->post(std::move(ready));
        main_thread_->run();
    }

    void quit() override { PostQuitMessage(0); }

    InstanceClaim claim_instance(const std::string& name, std::function<void()> come_forward) override {
        auto outcome = win32::claim_instance(instance_, identifier_, name, std::move(come_forward));
        held_ = std::move(outcome.held);
        return outcome.claim;
    }

    // From the loop, never inside an engine's event: the system may run a
    // loop of its own while it starts the handler. The address is the file
    // the handler opens, never part of a command line of ours.
    void hand_over(const std::string& url) override {
        main_thread_->post([address = system::to_utf16(url)] {
            SHELLEXECUTEINFOW execute{};
            execute.cbSize = sizeof execute;
            execute.fMask = SEE_MASK_FLAG_NO_UI;
            execute.lpVerb = L"open";
            execute.lpFile = address.c_str();
            execute.nShow = SW_SHOWNORMAL;
            ShellExecuteExW(&execute);
        });
    }

    void after(std::chrono::milliseconds delay, std::function<void()> task) override {
        main_thread_->after(delay, std::move(task));
    }

    // The runtime is looked for before any window is made, so that without
    // one no window ever shows.
    Result<NativeWindow*> open_window(const NativeWindowRequest& request, WebViewClient& client) override {
        if (!environment_)
            if (auto started = start_environment(); !started) return fail(started.error());
        auto window = win32::open_native_window(instance_, request, icon_, icon_);
        if (!window) return fail(window.error());
        auto web_view = win32::WebView::open(*shared_, *window, request, client);
        if (!IsWindow(*window)) {
            // The user closed the window before its web view was ready: a
            // window that opened and closed, as the user chose.
            main_thread_->post([&client] { client.closed(); });
            return static_cast<NativeWindow*>(nullptr);
        }
        if (!web_view) {
            win32::discard_window(*window);
            return fail(web_view.error());
        }
        NativeWindow* opened = web_view->get();
        win32::hold_web_view(*window, std::move(web_view).value(), client);
        return opened;
    }

    // On a thread of its own; the answer comes back through the loop.
    void probe(const std::string& url, std::function<void(bool)> answered) override {
        std::thread([this, url, answered = std::move(answered)]() mutable {
            const bool accepted = win32::accepts_connections(url, probe_limit);
            // A loop that is gone leaves the task, and this backend, alone.
            main_thread_->post([accepted, answered = std::move(answered)] { answered(accepted); });
        }).detach();
    }

    DownloadFolder download_folder() override {
        const auto folder = win32::user_download_folder();
        if (!folder) return {"", SaveFailure::no_folder};
        const std::u8string path = folder->u8string();
        return {std::string(path.begin(), path.end()), std::nullopt};
    }

    std::string profile_folder() override {
        const auto profile = win32::webview_data_folder(identifier_);
        if (!profile) return "";
        const std::u8string path = profile->u8string();
        return std::string(path.begin(), path.end());
    }

private:
    static constexpr std::chrono::seconds probe_limit{5};

    // One environment for every web view: the runtime's browser process and
    // the profile in the web-view data folder; made again when that process
    // has exited.
    Status start_environment() {
        auto runtime = win32::find_runtime(application_, webview_install_);
        if (!runtime) return fail(runtime.error());
        const auto data_folder = win32::webview_data_folder(identifier_);
        auto options = win32::make_environment_options();
        auto environment = win32::await_completion<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                   win32::ComPtr<ICoreWebView2Environment>>(
            {*main_thread_}, "the WebView2 runtime cannot start", [&](auto* created) {
                return (*runtime)(data_folder ? data_folder->c_str() : nullptr, options.Get(), created);
            });
        if (!environment) return fail(environment.error());
        environment_ = std::move(environment).value();
        // Web views keep the shared part: a restarted environment takes the old one's place in it.
        if (shared_) shared_->environment = environment_.Get();
        else shared_.emplace(win32::WebViewShared{environment_.Get(), *main_thread_, asset_origin_, assets_,
                                                  [this] { return start_environment(); }});
        return Done{};
    }

    HINSTANCE instance_;
    std::string identifier_;
    std::string application_;  // what a user reinstalls when the runtime's loader is gone
    WebViewInstallMode webview_install_;
    std::unique_ptr<win32::MainThread> main_thread_;
    AssetOrigin asset_origin_;
    AssetHandler assets_;
    HICON icon_ = nullptr;
    win32::ComPtr<ICoreWebView2Environment> environment_;
    std::optional<win32::WebViewShared> shared_;  // what web views keep a reference to
    std::unique_ptr<win32::HeldInstance> held_;   // while the session's instance is this one
};

}  // namespace

// WebView2 reaches a private scheme as a host of its own.
AssetOrigin engine_asset_origin(std::string_view scheme) { return host_asset_origin(scheme); }

std::string_view engine_bridge_transport() { return win32::bridge_transport(); }

// The runtime says a page does not answer, again and again, and nothing when
// it does.
bool engine_tells_answering() { return false; }

// The icon resource made of the same ICO file.
std::optional<Icon> executable_icon(std::span<const std::uint8_t>) {
    win32::ModuleIconSource source;
    return win32::read_icon(source);
}

Result<std::unique_ptr<Backend>> start_backend(const Context& context, const AssetOrigin& asset_origin,
                                               AssetHandler assets) {
    // The taskbar groups the windows under the Start-menu shortcut that
    // carries the same ID.
    SetCurrentProcessExplicitAppUserModelID(system::to_utf16(context.manifest.identity.identifier).c_str());
    // Web views are COM objects living on this thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return fail("cannot start COM on the main thread");
    // Window sizes are device pixels.
    win32::declare_dpi_awareness();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::string& identifier = context.manifest.identity.identifier;
    if (auto registered = win32::register_window_class(instance, identifier); !registered)
        return fail(registered.error());
    auto main_thread = win32::MainThread::start(instance, identifier);
    if (!main_thread) return fail(main_thread.error());
    return std::unique_ptr<Backend>(std::make_unique<Win32Backend>(instance, context, std::move(main_thread).value(),
                                                                   asset_origin, std::move(assets)));
}

}  // namespace platform
