/*
 * Runs the main thread's message loop and carries work into it through one message-only window.
 * start creates the window and stores the MainThread pointer in its user data, where procedure
 * finds it. post sends a heap-allocated task whose pointer rides in the message, and after keys
 * each task by a fresh timer id in timers_. run and run_until both dispatch to procedure, which
 * runs the tasks.
 */
#include "main_thread.h"

#include "system/windows_text.h"

namespace platform::win32 {
namespace {

constexpr UINT task_message = WM_APP + 1;

void dispatch(const MSG& message) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

Result<std::unique_ptr<MainThread>> MainThread::start(HINSTANCE instance, std::string_view identifier) {
    const std::wstring window_class = system::to_utf16(std::string(identifier) + ".main-thread");
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    klass.lpfnWndProc = procedure;
    klass.hInstance = instance;
    klass.lpszClassName = window_class.c_str();
    // A second start with the same identifier in one process fails here, since the class is
    // already registered.
    if (!RegisterClassExW(&klass)) return fail("cannot register the main thread's window class: " +
                                               system::error_text(GetLastError()));
    HWND window = CreateWindowExW(0, window_class.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) return fail("cannot create the main thread's message window: " + system::error_text(GetLastError()));
    std::unique_ptr<MainThread> thread(new MainThread(window));
    // Set after creation: messages sent during creation find no pointer and go to DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(thread.get()));
    return thread;
}

MainThread::~MainThread() {
    // Cleared first, so a task message arriving later is freed without being run, and a timer is
    // ignored.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

bool MainThread::post(std::function<void()> task) {
    auto* message = new std::function<void()>(std::move(task));
    return PostMessageW(window_, task_message, 0, reinterpret_cast<LPARAM>(message));
}

void MainThread::after(std::chrono::milliseconds delay, std::function<void()> task) {
    const UINT_PTR id = next_timer_++;
    if (SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr)) timers_.emplace(id, std::move(task));
}

void MainThread::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) dispatch(message);
}

Status MainThread::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + limit;
    MSG message;
    while (!done()) {
        // Rounded up, so 2.3 ms left waits 3 ms instead of 2, and the deadline is not reached
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return fail("no answer within " + std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
                        " s");
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
            continue;
        }
        if (message.message == WM_QUIT) {
            // Posted again, so that the quit still reaches run() after this wait fails.
            PostQuitMessage(static_cast<int>(message.wParam));
            return fail("the application was ending");
        }
        dispatch(message);
    }
    return Done{};
}

LRESULT CALLBACK MainThread::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* thread = reinterpret_cast<MainThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == task_message) {
        // Owned here, so the task is freed whether or not it runs.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
        if (thread) (*task)();
        return 0;
    }
    if (message == WM_TIMER && thread) {
        // Killed first, since a Windows timer repeats; this makes each after() fire once.
        KillTimer(window, wparam);
        auto timer = thread->timers_.find(wparam);
        if (timer == thread->timers_.end()) return 0;
        // Moved out and erased before running, so a task that calls after() changes timers_
        // without touching its own entry.
        auto task = std::move(timer->second);
        thread->timers_.erase(timer);
        task();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace platform::win32
