#pragma once
// Fatal reports: what the shell writes to standard error before it ends with
// status 101 because start-up failed.
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

inline constexpr int fatal_exit_status = 101;

// Where a failure was raised. The sanitizer build's clang has no
// std::source_location yet; its built-ins give the same.
struct SourceLocation {
    const char* file;
    unsigned line;
    unsigned column;

#if defined(__cpp_lib_source_location)
    static constexpr SourceLocation current(std::source_location here = std::source_location::current()) {
        return {here.file_name(), here.line(), here.column()};
    }
#else
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) {
        return {file, line, column};
    }
#endif
};

inline constexpr std::string_view backtrace_variable = "ORVANTA_BACKTRACE";

// Names the calling thread in the shell's own record, which reports use.
void name_this_thread(std::string name);
const std::string& this_thread_name();

struct FatalReport {
    std::string thread_name;
    std::uint64_t thread_id;
    SourceLocation location;
    std::string message;
    bool with_backtrace;
};

// An empty line; the thread and the place; the message; then either a
// backtrace follows or one line tells how to switch backtraces on.
std::string format_fatal_report(const FatalReport& report);

// Writes the report of the calling thread to standard error (with a backtrace
// when ORVANTA_BACKTRACE is set to a value other than "0").
void write_fatal_report(std::string_view message,
                        SourceLocation location = SourceLocation::current());

}  // namespace shell
