#pragma once
// What every object of the stand-in runtime shares: the settings read from
// the environment, the call log, the UI thread and its message-only window
// that every asynchronous step is posted to.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "system/windows_text.h"

namespace standin {

using platform::win32::ComObject;
using platform::win32::ComPtr;
using platform::win32::hand_out;
using platform::system::to_utf16;
using nlohmann::json;

// What Close leaves behind: every later call on the controller or web view.
inline const HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Reads the environment and makes the message window on the calling thread,
// which becomes the UI thread; later calls do nothing.
void start();

// The values the environment variables gave.
int settings_limit();
bool failing(const std::string& creation);
// The status top-level navigations to the network fail with, if they do
// now: WEBVIEW2_STANDIN_WEB_ERROR at first, then the script's word.
std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error();
void set_web_error(std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status);
// The browser process: it exits when the script says so, and the
// environments started before cannot make web views any more.
int browser_generation();
void end_browser();

// The SDK's names without their prefix ("CANNOT_CONNECT", "GPU_PROCESS_EXITED").
std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> web_error_status(const std::string& name);
std::string name_of(COREWEBVIEW2_WEB_ERROR_STATUS status);
std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> process_failed_kind(const std::string& name);

// The script's lines as the file holds them now: the test may still be
// appending to it. Nothing without a script.
std::vector<std::string> script_lines();
bool has_script();

HMODULE this_module();
bool on_ui_thread();

// Appends one record to the log, if there is one.
void log(const json& record);

// Runs a task on the UI thread from its message loop, now or after a pause.
void post(std::function<void()> task);
void post_after(unsigned milliseconds, std::function<void()> task);

std::string utf8(const wchar_t* text);
// The text as a JSON value: null for a null pointer.
json text_or_null(const wchar_t* text);

// Logs a call on an object that Close can end, and runs it unless closed.
HRESULT call(bool closed, json record, const std::function<HRESULT()>& body);
// Logs a call to a method the stand-in does not implement.
HRESULT not_implemented(bool closed, const char* name);

template <typename T, typename... Arguments>
ComPtr<T> make(Arguments&&... arguments) {
    return ComPtr<T>(new T(std::forward<Arguments>(arguments)...));
}

// The handlers added to one event, each under its own token.
class Handlers {
public:
    HRESULT add(IUnknown* handler, EventRegistrationToken* token);
    void remove(EventRegistrationToken token);
    void clear() { entries_.clear(); }

    // A copy, so that a handler may add or remove handlers while it runs.
    template <typename Handler>
    std::vector<ComPtr<Handler>> all() const {
        std::vector<ComPtr<Handler>> handlers;
        for (const auto& entry : entries_) handlers.emplace_back(reinterpret_cast<Handler*>(entry.second.Get()));
        return handlers;
    }

private:
    std::vector<std::pair<INT64, ComPtr<IUnknown>>> entries_;
};

// Handlers of several events by name, with the logging of add_ and remove_.
class Events {
public:
    // The handler's interface may only be declared, not defined: every COM
    // interface starts with IUnknown's vtable.
    HRESULT add(bool closed, const std::string& event, void* handler, EventRegistrationToken* token);
    HRESULT remove(bool closed, const std::string& event, EventRegistrationToken token);
    void clear() { by_name_.clear(); }

    template <typename Handler>
    std::vector<ComPtr<Handler>> all(const std::string& event) const {
        auto found = by_name_.find(event);
        return found == by_name_.end() ? std::vector<ComPtr<Handler>>{} : found->second.all<Handler>();
    }

private:
    std::map<std::string, Handlers> by_name_;
};

}  // namespace standin
