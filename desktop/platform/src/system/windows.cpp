// The operating-system services on Windows.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/system.h"
#include "windows_functions.h"
#include "windows_text.h"

namespace platform::system {

std::optional<std::string> to_utf8(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring to_utf16(std::string_view text) {
    if (text.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string code_text(long code) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

std::string error_text(DWORD code) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring_view text(message, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.remove_suffix(1);
    std::string described = to_utf8(text).value_or("");
    LocalFree(message);
    return described + (described.empty() ? "" : " ") + "(os error " + std::to_string(code) + ")";
}

namespace {

struct ThreadStart {
    std::wstring name;
    std::function<void()> task;
};

// Thread names came with Windows 10 1607; older systems run unnamed.
void name_calling_thread(const std::wstring& name) {
    using SetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (auto set_name = system_function<SetThreadDescription>(L"kernel32.dll", "SetThreadDescription"))
        set_name(GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_main(void* data) {
    auto* start = static_cast<ThreadStart*>(data);
    name_calling_thread(start->name);
    start->task();
    return 0;
}

HANDLE standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }

bool is_console(HANDLE handle) {
    DWORD mode;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

Status random_bytes(std::span<unsigned char> out) {
    while (!out.empty()) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
        const NTSTATUS status =
            BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) return fail("no random bytes: BCryptGenRandom failed with " + code_text(status));
        out = out.subspan(chunk);
    }
    return Done{};
}

Status run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> task) {
    ThreadStart start{to_utf16(name), std::move(task)};
    // The size is the stack's reservation, as a thread's stack size means
    // elsewhere, not the memory committed at once.
    HANDLE thread = CreateThread(nullptr, stack_size, thread_main, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fail(error_text(GetLastError()));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return Done{};
}

void name_main_thread(std::string_view name) { name_calling_thread(to_utf16(name)); }

std::uint64_t thread_id() { return GetCurrentThreadId(); }

// A console shows UTF-16 whatever its code page (866 on a Russian system);
// bytes go to pipes and files as they are.
void write_error_text(std::string_view text) {
    std::fflush(stderr);
    HANDLE handle = standard_error();
    if (is_console(handle)) {
        const std::wstring wide = to_utf16(text);
        DWORD written;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Started from Explorer or the Start menu, a console program gets a console
// of its own, which closes with it: the only process on it is this one.
void show_report_box_if_console_closes(std::string_view title, std::string_view text) {
    if (!is_console(standard_error())) return;
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return;
    MessageBoxW(nullptr, to_utf16(text).c_str(), to_utf16(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Addresses as module and offset ("orvanta-desktop.exe+0x1a2b"), which
// addr2line turns into source lines with the build's debug information.
std::string backtrace() {
    void* frames[64];
    const USHORT count = RtlCaptureStackBackTrace(0, 64, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH];
        DWORD length = 0;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(frames[i]), &module))
            length = GetModuleFileNameW(module, path, MAX_PATH);
        std::wstring_view file(path, length);
        file = file.substr(file.find_last_of(L"\\/") + 1);
        const auto base = module ? reinterpret_cast<std::uintptr_t>(module) : 0;
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i]) - base));
        text += to_utf8(file).value_or("?") + offset + "\n";
    }
    return text;
}

// The environment holds UTF-16; a value is Unicode unless it holds an
// unpaired surrogate.
std::optional<std::wstring> environment_text(std::wstring_view name) {
    const std::wstring terminated(name);
    std::wstring value(256, L'\0');
    while (true) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(terminated.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // An empty value also reads as 0; only the error tells it from none.
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // the size needed, with its terminator
    }
}

EnvironmentValue environment_variable(std::string_view name) {
    const std::optional<std::wstring> value = environment_text(to_utf16(name));
    if (!value) return {};
    std::optional<std::string> text = to_utf8(*value);
    if (!text) return {EnvironmentValue::Kind::not_unicode, {}};
    return {EnvironmentValue::Kind::text, std::move(*text)};
}

}  // namespace platform::system
