#pragma once
// What the platform and the shell ask of the operating system. One header, one
// source file per system (src/system/posix.cpp, src/system/windows.cpp); no
// other file of the platform or the shell calls the system for these.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::system {

// Fills `out` from the system's cryptographic random source.
Status random_bytes(std::span<unsigned char> out);

// Runs `task` on a new thread with a stack of `stack_size` bytes, named `name`
// where the system keeps thread names, and waits for it to end. Fails, with the
// system's own description, when the thread cannot be started.
Status run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> task);

// The calling thread's id as the system's tools show it.
std::uint64_t thread_id();

// The calling thread's stack, one frame a line; empty where none can be had.
std::string backtrace();

// A variable of the process environment, read as Unicode.
struct EnvironmentValue {
    enum class Kind { absent, not_unicode, text };
    Kind kind = Kind::absent;
    std::string text;  // UTF-8, when kind is text
};
EnvironmentValue environment_variable(std::string_view name);

}  // namespace platform::system
