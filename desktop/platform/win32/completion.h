#pragma once
// Waiting for the runtime: it answers an asynchronous call through a
// completion handler, later, from the message loop.
#include <functional>
#include <memory>
#include <string>

#include "com.h"
#include "system/windows_text.h"
#include "main_thread.h"

namespace platform::win32 {

// Starts a call with a completion handler and runs the loop until the handler
// is called: the value it carries (an interface, a text), or a failure
// "<what>: 0x...". A success that carries nothing is a failure too.
template <typename Interface, typename Value>
Result<Value> await_completion(MainThread& main_thread, const std::string& what,
                               const std::function<HRESULT(Interface* handler)>& start) {
    // Shared with the handler, which outlives this wait if the loop ends first.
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
    if (auto waited = main_thread.run_until([&] { return outcome->done; }); !waited) return fail(waited.error());
    if (FAILED(outcome->result)) return fail(what + ": " + system::code_text(outcome->result));
    return std::move(outcome->value);
}

}  // namespace platform::win32
