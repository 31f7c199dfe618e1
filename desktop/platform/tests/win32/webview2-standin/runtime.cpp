#include "runtime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace standin {
namespace {

// A private message number in the WM_APP range: lparam carries a task pointer.
constexpr UINT run_task = WM_APP + 1;

struct State {
    std::once_flag started;
    DWORD ui_thread = 0;
    HWND window = nullptr;
    // Changed only by WEBVIEW2_STANDIN_SETTINGS, and only to a value from 1 to 9.
    int settings_limit = 9;
    // One creation name. failing() compares it exactly, so only that creation fails.
    std::string failing;
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error;
    // Starts at 1 and only grows, by one on each end_browser.
    int browser_generation = 1;
    // The script's path; nullopt when the variable is unset or empty.
    std::optional<std::wstring> script;
    std::mutex log_mutex;
    FILE* log = nullptr;
    // Paused tasks by timer id, touched on the UI thread only.
    std::map<UINT_PTR, std::function<void()>> paused;
    // Timer ids are never reused, so a late WM_TIMER cannot run a newer task.
    UINT_PTR next_timer = 1;
};

State& state() {
    // A function-local static: built on first use, with initialisation the language makes
    // thread-safe.
    static State instance;
    return instance;
}

// A variable of the environment; an empty one counts as unset.
std::optional<std::wstring> variable(const wchar_t* name) {
    auto value = platform::system::environment_text(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Read in binary mode, so a trailing carriage return is stripped by hand. Blank lines and lines
// starting with # are skipped. The text "navigate x\r\n# note\n\nend" gives the two lines
// "navigate x" and "end"; a missing file gives none.
std::vector<std::string> read_script(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

// Takes ownership of the task post allocated and frees it after running.
void run(std::function<void()>* task) {
    (*task)();
    delete task;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_task) {
        run(reinterpret_cast<std::function<void()>*>(lparam));
        return 0;
    }
    if (message == WM_TIMER) {
        // Timers set by SetTimer repeat, so killing the timer first makes every paused task run
        // once.
        KillTimer(window, wparam);
        auto found = state().paused.find(wparam);
        // A timer id with no parked task is ignored.
        if (found == state().paused.end()) return 0;
        // Moved out and erased before running, so the task may call post_after and insert into
        // paused itself.
        auto task = std::move(found->second);
        state().paused.erase(found);
        task();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// HWND_MESSAGE makes the window message-only and never shown. Its messages are dispatched by the
// loop of the thread that created it, which is what makes start's caller the UI thread.
void make_window() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = this_module();
    window_class.lpszClassName = L"OrvantaWebView2StandIn";
    RegisterClassW(&window_class);
    state().window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     window_class.hInstance, nullptr);
}

}  // namespace

void start() {
    // call_once: only the first caller's thread becomes the UI thread, and later calls return at
    // once.
    std::call_once(state().started, [] {
        State& s = state();
        s.ui_thread = GetCurrentThreadId();
        // The log is opened for appending in binary mode. If it cannot be opened, the pointer
        // stays null and logging is off.
        if (auto path = variable(L"WEBVIEW2_STANDIN_LOG")) s.log = _wfopen(path->c_str(), L"ab");
        s.script = variable(L"WEBVIEW2_STANDIN_SCRIPT");
        if (auto limit = variable(L"WEBVIEW2_STANDIN_SETTINGS")) {
            int value = _wtoi(limit->c_str());
            // "4" sets 4. "0", "12" and text that _wtoi reads as 0 leave the default 9.
            if (value >= 1 && value <= 9) s.settings_limit = value;
        }
        if (auto fail = variable(L"WEBVIEW2_STANDIN_FAIL")) s.failing = utf8(fail->c_str());
        // A name that matches no status leaves web_error empty, so navigations succeed.
        if (auto status = variable(L"WEBVIEW2_STANDIN_WEB_ERROR")) s.web_error = web_error_status(utf8(status->c_str()));
        make_window();
    });
}

int settings_limit() { return state().settings_limit; }
bool failing(const std::string& creation) { return state().failing == creation; }
std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error() { return state().web_error; }
void set_web_error(std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status) { state().web_error = status; }
int browser_generation() { return state().browser_generation; }
// Environments made earlier keep the old generation, so they can no longer create controllers.
void end_browser() { ++state().browser_generation; }

namespace {

// In the SDK's order, so that the index is the value.
constexpr const char* web_error_names[] = {
    "UNKNOWN", "CERTIFICATE_COMMON_NAME_IS_INCORRECT", "CERTIFICATE_EXPIRED", "CLIENT_CERTIFICATE_CONTAINS_ERRORS",
    "CERTIFICATE_REVOKED", "CERTIFICATE_IS_INVALID", "SERVER_UNREACHABLE", "TIMEOUT",
    "ERROR_HTTP_INVALID_SERVER_RESPONSE", "CONNECTION_ABORTED", "CONNECTION_RESET", "DISCONNECTED",
    "CANNOT_CONNECT", "HOST_NAME_NOT_RESOLVED", "OPERATION_CANCELED", "REDIRECT_FAILED", "UNEXPECTED_ERROR",
    "VALID_AUTHENTICATION_CREDENTIALS_REQUIRED", "VALID_PROXY_AUTHENTICATION_REQUIRED",
};
// Looked up the same way: index i is cast to the enum as value i.
constexpr const char* process_failed_kind_names[] = {
    "BROWSER_PROCESS_EXITED", "RENDER_PROCESS_EXITED", "RENDER_PROCESS_UNRESPONSIVE",
    "FRAME_RENDER_PROCESS_EXITED", "UTILITY_PROCESS_EXITED", "SANDBOX_HELPER_PROCESS_EXITED",
    "GPU_PROCESS_EXITED", "PPAPI_PLUGIN_PROCESS_EXITED", "PPAPI_BROKER_PROCESS_EXITED", "UNKNOWN_PROCESS_EXITED",
};

// A linear search with the array size deduced. "TIMEOUT" sits at index 7 in web_error_names, so it
// gives the status with value 7; an unknown name gives nullopt.
template <typename Enum, std::size_t size>
std::optional<Enum> find_name(const char* const (&names)[size], const std::string& name) {
    for (std::size_t i = 0; i < size; ++i)
        if (name == names[i]) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error_status(const std::string& name) {
    return find_name<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_names, name);
}

// Out-of-range values are logged as their number, so 25 becomes "25".
std::string name_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const auto index = static_cast<std::size_t>(status);
    return index < std::size(web_error_names) ? web_error_names[index] : std::to_string(index);
}

std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> process_failed_kind(const std::string& name) {
    return find_name<COREWEBVIEW2_PROCESS_FAILED_KIND>(process_failed_kind_names, name);
}
// Reread on every call, so lines the test appends are seen on the next look.
std::vector<std::string> script_lines() { return has_script() ? read_script(*state().script) : std::vector<std::string>{}; }
bool has_script() { return state().script.has_value(); }

// Looks up the module containing this function, which is this library rather than the executable.
// The reference count is left unchanged, so nothing needs freeing.
HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

// Before start, ui_thread is 0. No thread has id 0, so this is false everywhere.
bool on_ui_thread() { return GetCurrentThreadId() == state().ui_thread; }

void log(const json& record) {
    State& s = state();
    if (!s.log) return;
    // The record is formatted outside the lock. replace turns invalid UTF-8 into U+FFFD instead of
    // throwing.
    std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard lock(s.log_mutex);
    std::fwrite(line.data(), 1, line.size(), s.log);
    // Flushed after each record, so the test can read the log while this process still runs.
    std::fflush(s.log);
}

void post(std::function<void()> task) {
    auto* posted = new std::function<void()>(std::move(task));
    // If posting fails, for example before start made the window, the task is freed and never
    // runs.
    if (!PostMessageW(state().window, run_task, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

// Must run on the UI thread, because paused is not locked. The task runs after the pause from that
// thread's loop.
void post_after(unsigned milliseconds, std::function<void()> task) {
    State& s = state();
    UINT_PTR id = s.next_timer++;
    s.paused[id] = std::move(task);
    SetTimer(s.window, id, milliseconds, nullptr);
}

std::string utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    // The length -1 makes the size include the terminator, which pop_back then drops: L"ab" gives
    // size 3, then "ab". Null or empty text gives an empty string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back();
    return result;
}

json text_or_null(const wchar_t* text) { return text ? json(utf8(text)) : json(nullptr); }

// After Close the body never runs: the record is logged with after_close and invalid_state is
// returned.
HRESULT call(bool closed, json record, const std::function<HRESULT()>& body) {
    if (closed) {
        record["after_close"] = true;
        log(record);
        return invalid_state;
    }
    log(record);
    return body();
}

HRESULT not_implemented(bool closed, const char* name) {
    return call(closed, {{"call", name}, {"not_implemented", true}}, [] { return E_NOTIMPL; });
}

HRESULT Handlers::add(IUnknown* handler, EventRegistrationToken* token) {
    // One counter for all events in the process, so every token is unique and a token from another
    // event matches nothing.
    static std::atomic<INT64> next_token{1};
    // The handler is checked before the token, so a call with both null gets E_INVALIDARG.
    if (!handler) return E_INVALIDARG;
    if (!token) return E_POINTER;
    token->value = next_token++;
    entries_.emplace_back(token->value, handler);
    return S_OK;
}

// Removes every entry with that token; an unknown token changes nothing.
void Handlers::remove(EventRegistrationToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
}

// operator[] creates the event's handler list on first use. The body captures by reference, which
// holds because call runs it before returning.
HRESULT Events::add(bool closed, const std::string& event, void* handler, EventRegistrationToken* token) {
    return call(closed, {{"call", "add_" + event}},
                [&] { return by_name_[event].add(reinterpret_cast<IUnknown*>(handler), token); });
}

HRESULT Events::remove(bool closed, const std::string& event, EventRegistrationToken token) {
    // The token is logged even when the web view is already closed.
    return call(closed, {{"call", "remove_" + event}, {"token", token.value}}, [&] {
        by_name_[event].remove(token);
        return S_OK;
    });
}

}  // namespace standin
