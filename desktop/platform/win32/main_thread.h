#pragma once
// The main thread's message loop, and the way into it from other threads: a
// message-only window whose messages carry tasks. Messages to a window, unlike
// thread messages, are not lost while a modal loop runs (a window being moved
// or sized, a message box).
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "platform/error.h"

namespace platform::win32 {

class MainThread {
public:
    // Its message window's class is named after the application's identifier
    // ("<identifier>.main-thread").
    static Result<std::unique_ptr<MainThread>> start(HINSTANCE instance, std::string_view identifier);
    ~MainThread();

    // From any thread: `task` runs on the main thread, from its loop. False
    // when the loop is gone: the task is then left undestroyed, since what it
    // holds may belong to the main thread (the process is ending).
    bool post(std::function<void()> task);
    // On the main thread: `task` runs once after `delay`.
    void after(std::chrono::milliseconds delay, std::function<void()> task);

    // Runs the loop until it is told to end (PostQuitMessage).
    void run();
    // Runs the loop until `done` holds, as a wait for the web view runtime's
    // answers. Fails if `limit` passes first, or if the loop is told to end
    // meanwhile; that end still comes to run().
    Status run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    explicit MainThread(HWND window) : window_(window) {}
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_;
    UINT_PTR next_timer_ = 1;
    std::map<UINT_PTR, std::function<void()>> timers_;
};

}  // namespace platform::win32
