#pragma once
// One process per name in the user's session: a mutex named in the
// session's namespace marks the holder, and a message-only window of the
// holder's, named the same, is where a later start asks it to come forward.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"

namespace platform::win32 {

// The holder's side: its message window, on the main thread.
class HeldInstance {
public:
    HeldInstance(HWND window, std::function<void()> come_forward);
    // The window goes; the name stays held until the process ends.
    ~HeldInstance();
    HeldInstance(const HeldInstance&) = delete;
    HeldInstance& operator=(const HeldInstance&) = delete;

private:
    HWND window_;
    std::function<void()> come_forward_;
};

struct InstanceOutcome {
    InstanceClaim claim;
    std::unique_ptr<HeldInstance> held;  // when ours and its window could be made
};

// Claims `name` for this process. When it is ours, `come_forward` is called
// on this (the main) thread each time a later start asks; the window class
// is the application's ("<identifier>.instance").
InstanceOutcome claim_instance(HINSTANCE instance, std::string_view identifier, const std::string& name,
                               std::function<void()> come_forward);

}  // namespace platform::win32
