#pragma once
// Waiting for the runtime: it answers an asynchronous call through a
// completion handler, later, from the message loop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "com.h"
#include "main_thread.h"
#include "system/windows_text.h"

namespace platform::win32 {

// How long the runtime may take to answer before it counts as failed.
inline constexpr std::chrono::milliseconds runtime_answer_limit = std::chrono::seconds(60);

// What a wait for the runtime runs on, and what else ends it.
struct Wait {
    MainThread& main_thread;
    // The window the answer is for: once the user closes it, nobody waits
    // for the answer any more (check IsWindow after a failed wait).
    HWND window = nullptr;
    std::chrono::milliseconds limit = runtime_answer_limit;
};

// Starts a call with a completion handler and runs the loop until the handler
// is called: the value it carries (an interface, a text), or a failure
// "<what>: 0x...". A success that carries nothing is a failure too, and so is
// no answer within the limit. An answer that comes after the wait has ended
// is dropped unused.
template <typename Interface, typename Value>
Result<Value> await_completion(const Wait& wait, const std::string& what,
                               const std::function<HRESULT(Interface* handler)>& start) {
    // Shared with the handler, which outlives this wait if it ends first.
    struct Outcome {
        bool done = false;
        HRESULT result = E_PENDING;
        Value value{};
    };
    auto outcome = std::make_shared<Outcome>();
    auto handler = make_handler<Interface>([outcome](HRESULT result, auto value) {
        outcome->done = true;
        outcome->result = SUCCEEDED(result) && !value ? E_POINTER : result;
        if (value) outcome->value = value;
        return S_OK;
    });
    if (const HRESULT started = start(handler.Get()); FAILED(started))
        return fail(what + ": " + system::code_text(started));
    const auto window_gone = [&] { return wait.window && !IsWindow(wait.window); };
    auto waited = wait.main_thread.run_until([&] { return outcome->done || window_gone(); }, wait.limit);
    if (!waited) return fail(what + ": " + waited.error().describe());
    if (window_gone()) return fail(what + ": the window was closed");
    if (FAILED(outcome->result)) return fail(what + ": " + system::code_text(outcome->result));
    return std::move(outcome->value);
}

}  // namespace platform::win32
