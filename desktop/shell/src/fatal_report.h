#pragma once
// Fatal reports: what the shell writes to standard error before it ends with
// status 101 because start-up failed.
#include <source_location>
#include <string>
#include <string_view>

namespace shell {

inline constexpr int fatal_exit_status = 101;
inline constexpr std::string_view backtrace_variable = "ORVANTA_BACKTRACE";

// Names the calling thread in the shell's own record, which reports use.
void name_this_thread(std::string name);
const std::string& this_thread_name();

struct FatalReport {
    std::string thread_name;
    long thread_id;
    std::source_location location;
    std::string message;
    bool with_backtrace;
};

// An empty line; the thread and the place; the message; then either a
// backtrace follows or one line tells how to switch backtraces on.
std::string format_fatal_report(const FatalReport& report);

// Writes the report of the calling thread to standard error (with a backtrace
// when ORVANTA_BACKTRACE is set to a value other than "0").
void write_fatal_report(std::string_view message,
                        std::source_location location = std::source_location::current());

}  // namespace shell
