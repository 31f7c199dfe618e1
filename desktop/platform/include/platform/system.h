#pragma once
// What the platform and the shell ask of the operating system. One header;
// its sources in src/system/ are named for the systems they serve (linux.cpp,
// posix.cpp, windows.cpp); no other file of the platform or the shell calls
// the system for these.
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

// Names the main thread where the system keeps thread names apart from the
// process's own (Windows: debuggers and crash dumps show it).
void name_main_thread(std::string_view name);

// The calling thread's id as the system's tools show it.
std::uint64_t thread_id();

// The calling thread's stack, one frame a line; empty where none can be had.
std::string backtrace();

// Writes UTF-8 `text` to standard error so that it reads right wherever that
// goes: a terminal, a Windows console of any code page, a pipe or a file.
void write_error_text(std::string_view text);

// Where the system gave the process a console of its own that closes with it
// (a Windows console program started from the desktop), what it wrote there is
// gone before anyone reads it: `text` is then also shown in a message box with
// an error icon. Otherwise, and on other systems, nothing happens.
void show_report_box_if_console_closes(std::string_view title, std::string_view text);

// A variable of the process environment, read as Unicode.
struct EnvironmentValue {
    enum class Kind { absent, not_unicode, text };
    Kind kind = Kind::absent;
    std::string text;  // UTF-8, when kind is text
};
EnvironmentValue environment_variable(std::string_view name);

}  // namespace platform::system
