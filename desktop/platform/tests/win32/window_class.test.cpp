/*
 * Registers the window class and starts the main thread, then uses Win32 lookups to check that
 * each class name is built from the given identifier.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "main_thread.h"
#include "window.h"

namespace {

// The classes are the application's, named after its identifier.
TEST(WindowClasses, AreNamedAfterTheApplicationIdentifier) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(platform::win32::register_window_class(instance, "com.example.app"));
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    EXPECT_TRUE(GetClassInfoExW(instance, L"com.example.app.window", &klass));

    auto main_thread = platform::win32::MainThread::start(instance, "com.example.app");
    ASSERT_TRUE(main_thread);
    // HWND_MESSAGE limits the search to message-only windows, so the main thread's window must be
    // one.
    EXPECT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"com.example.app.main-thread", nullptr), nullptr);
}

}  // namespace
