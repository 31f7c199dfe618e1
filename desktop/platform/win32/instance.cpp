#include "instance.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A message of our own class's window: the answer 1 says it was heard.
constexpr UINT come_forward_message = WM_APP;
// How long a later start waits for the holder's window to show up and
// answer: a first start may still be on its way to making it.
constexpr milliseconds answer_within{5000};
constexpr milliseconds look_again{100};

// A holder that has ended left the mutex abandoned, or released it: it is
// this process's now.
bool taken_over(HANDLE mutex) {
    const DWORD waited = WaitForSingleObject(mutex, 0);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

// Finds the holder's window and asks it to come forward. Nothing when the
// holder ended meanwhile and the name is ours.
std::optional<InstanceClaim> ask_holder(HANDLE mutex, const std::wstring& window_class, const std::wstring& name) {
    const auto deadline = steady_clock::now() + answer_within;
    while (!taken_over(mutex)) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return InstanceClaim::not_answering;
        HWND holder = FindWindowExW(HWND_MESSAGE, nullptr, window_class.c_str(), name.c_str());
        if (!holder) {
            Sleep(static_cast<DWORD>(std::min(left, look_again).count()));
            continue;
        }
        // The holder may raise its window: this process is the one the user
        // just started, so the system lets it pass that right on.
        DWORD holder_process = 0;
        GetWindowThreadProcessId(holder, &holder_process);
        AllowSetForegroundWindow(holder_process);
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(holder, come_forward_message, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                static_cast<UINT>(left.count()), &answer))
            return answer == 1 ? InstanceClaim::came_forward : InstanceClaim::not_answering;
        // Hung, or too slow; a window gone meanwhile is a holder ending.
        if (IsWindow(holder)) return InstanceClaim::not_answering;
    }
    return std::nullopt;
}

LRESULT CALLBACK instance_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* come_forward = reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != come_forward_message || !come_forward) return DefWindowProcW(window, message, wparam, lparam);
    (*come_forward)();
    return 1;
}

}  // namespace

HeldInstance::HeldInstance(HWND window, std::function<void()> come_forward)
    : window_(window), come_forward_(std::move(come_forward)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&come_forward_));
}

HeldInstance::~HeldInstance() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

InstanceOutcome claim_instance(HINSTANCE instance, std::string_view identifier, const std::string& name,
                               std::function<void()> come_forward) {
    const std::wstring wide_name = system::to_utf16(name);
    const std::wstring window_class = system::to_utf16(std::string(identifier) + ".instance");
    // Owned by this (the main) thread, and held until the process ends: the
    // system lets it go then, abandoned, for the next start to take.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + wide_name).c_str());
    // A session that cannot name objects cannot share a name either.
    if (!mutex) return {InstanceClaim::ours, nullptr};
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (auto answered = ask_holder(mutex, window_class, wide_name)) {
            CloseHandle(mutex);
            return {*answered, nullptr};
        }
    }

    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    klass.lpfnWndProc = instance_procedure;
    klass.hInstance = instance;
    klass.lpszClassName = window_class.c_str();
    RegisterClassExW(&klass);
    HWND window = CreateWindowExW(0, window_class.c_str(), wide_name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    // Without its window the name is still held: later starts end as not
    // answered, rather than open a second window on the same server.
    if (!window) return {InstanceClaim::ours, nullptr};
    return {InstanceClaim::ours, std::make_unique<HeldInstance>(window, std::move(come_forward))};
}

}  // namespace platform::win32
