/*
 * Tests the Windows side of platform::system. It covers random bytes for empty, small and large
 * buffers, and running a task on a new named thread with a chosen stack while the caller waits. It
 * also checks the reported failure when that stack cannot be reserved, the module-and-offset form
 * of backtraces, and the reading of UTF-16 environment values into UTF-8, or into absent or
 * not_unicode.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/system.h"

namespace {

using platform::system::EnvironmentValue;

// An empty buffer has nothing to fill and still counts as success.
TEST(WindowsRandomBytes, FillsBuffersOfEverySize) {
    std::vector<unsigned char> empty;
    EXPECT_TRUE(platform::system::random_bytes(empty));

    std::vector<unsigned char> a(32), b(32);
    ASSERT_TRUE(platform::system::random_bytes(a));
    ASSERT_TRUE(platform::system::random_bytes(b));
    // Two independent 32-byte draws match with a chance of 2^-256.
    EXPECT_NE(a, b);

    // A large buffer is filled to its end, not only its start.
    std::vector<unsigned char> large(1 << 20, 0);
    ASSERT_TRUE(platform::system::random_bytes(large));
    // 64 random bytes all being zero has a chance of 2^-512, so any zero tail means the end was
    // never written.
    EXPECT_TRUE(std::any_of(large.end() - 64, large.end(), [](unsigned char c) { return c != 0; }));
}

// The thread's reserved stack, from the limits the system keeps for it.
std::size_t reserved_stack() {
    ULONG_PTR low = 0, high = 0;
    // The two limits bound the thread's whole reserved stack, so their difference is the
    // reservation, not what has been used.
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
}

// The thread's name; nothing on systems before thread names (Windows 10 1607).
std::optional<std::wstring> thread_description() {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, so the program still loads where kernel32 lacks the function.
    auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!get) return std::nullopt;
    PWSTR text = nullptr;
    // A failed read still returns a value, so the name comparison fails instead of being skipped.
    if (FAILED(get(GetCurrentThread(), &text))) return L"(unreadable)";
    std::wstring description = text;
    LocalFree(text);
    return description;
}

TEST(WindowsThread, RunsTheTaskOnANamedThreadWithTheStackAskedForAndWaits) {
    constexpr std::size_t stack = 8 * 1024 * 1024;
    const std::uint64_t caller = platform::system::thread_id();
    std::uint64_t worker = 0;
    std::size_t worker_stack = 0;
    std::optional<std::wstring> worker_name;
    auto started = platform::system::run_on_thread("Kontext • context", stack, [&] {
        Sleep(50);  // the caller must still be waiting when this ends
        worker = platform::system::thread_id();
        worker_stack = reserved_stack();
        worker_name = thread_description();
    });
    ASSERT_TRUE(started) << started.error().describe();
    EXPECT_NE(worker, 0u);
    EXPECT_NE(worker, caller);
    // The worker writes its values only after sleeping, so they can be checked here only if
    // run_on_thread waited for the task to end.
    EXPECT_EQ(platform::system::thread_id(), caller);
    EXPECT_EQ(worker_stack, stack);
    if (worker_name) {
        EXPECT_EQ(*worker_name, L"Kontext \u2022 context");
    }
}

TEST(WindowsThread, AStackThatCannotBeReservedIsReportedWithTheSystemsText) {
    bool ran = false;
    // A 2^62-byte stack is more than a 64-bit process's address space can hold, so thread creation
    // fails and the task never runs.
    auto started = platform::system::run_on_thread("huge", std::size_t(1) << 62, [&] { ran = true; });
    ASSERT_FALSE(started);
    EXPECT_FALSE(ran);
    EXPECT_NE(started.error().describe().find("(os error "), std::string::npos) << started.error().describe();
}

TEST(WindowsBacktrace, NamesThisProgramsFramesByModuleAndOffset) {
    const std::string trace = platform::system::backtrace();
    // Frames of this test program appear as its module name, a plus sign and a hex offset.
    EXPECT_NE(trace.find("platform-win32-tests.exe+0x"), std::string::npos) << trace;
    EXPECT_EQ(trace.back(), '\n');
}

TEST(WindowsEnvironment, ReadsTheUtf16ValueAsUnicodeOrNot) {
    // 5000 UTF-16 units, to check that a long value is read in full.
    const std::wstring long_value(5000, L'x');
    const struct {
        const wchar_t* value;  // nullptr: unset
        EnvironmentValue::Kind kind;
        std::string text;
    } cases[] = {
        {nullptr, EnvironmentValue::Kind::absent, ""},
        {L"", EnvironmentValue::Kind::text, ""},
        {L"https://orvanta.example/", EnvironmentValue::Kind::text, "https://orvanta.example/"},
        {L"https://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", EnvironmentValue::Kind::text,
         "https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84/"},
        {L"\U0001F600", EnvironmentValue::Kind::text, "\xf0\x9f\x98\x80"},
        {L"https://a\xD800.example/", EnvironmentValue::Kind::not_unicode, ""},
        {L"\xDC00", EnvironmentValue::Kind::not_unicode, ""},
        {L"x\xDE00\xD83D", EnvironmentValue::Kind::not_unicode, ""},
        {long_value.c_str(), EnvironmentValue::Kind::text, std::string(5000, 'x')},
    };
    for (const auto& c : cases) {
        // Names are Unicode too.
        ASSERT_TRUE(SetEnvironmentVariableW(L"ORVANTA_\u0422\u0415\u0421\u0422", c.value));
        const EnvironmentValue read = platform::system::environment_variable("ORVANTA_\xd0\xa2\xd0\x95\xd0\xa1\xd0\xa2");
        // Reports the case by the value's first UTF-16 unit, or 0 for the unset case.
        EXPECT_EQ(read.kind, c.kind) << (c.value ? c.value[0] : 0);
        EXPECT_EQ(read.text, c.text);
    }
    // Removed so that no later test in the process sees it.
    SetEnvironmentVariableW(L"ORVANTA_\u0422\u0415\u0421\u0422", nullptr);
}

}  // namespace
