#include "fatal_report.h"

#include "platform/system.h"

namespace shell {
namespace {

thread_local std::string thread_name = "<unnamed>";

// Source paths are shown relative to the repository.
std::string_view relative_path(std::string_view path) {
    constexpr std::string_view root = ORVANTA_SOURCE_ROOT "/";
    if (path.starts_with(root)) path.remove_prefix(root.size());
    return path;
}

bool backtraces_on() {
    const auto value = platform::system::environment_variable(backtrace_variable);
    return !value.text.empty() && value.text != "0";
}

}  // namespace

void name_this_thread(std::string name) { thread_name = std::move(name); }
const std::string& this_thread_name() { return thread_name; }

std::string format_fatal_report(const FatalReport& report) {
    std::string text = "\nfatal error in thread '" + report.thread_name + "' (" +
                       std::to_string(report.thread_id) + ") at " +
                       std::string(relative_path(report.location.file)) + ":" +
                       std::to_string(report.location.line) + ":" +
                       std::to_string(report.location.column) + ":\n" + report.message + "\n";
    if (!report.with_backtrace)
        text += "note: set " + std::string(backtrace_variable) + "=1 to print a backtrace\n";
    return text;
}

void write_fatal_report(std::string_view message, SourceLocation location) {
    const bool with_backtrace = backtraces_on();
    const std::string report = format_fatal_report(
        {thread_name, platform::system::thread_id(), location, std::string(message), with_backtrace});
    platform::system::write_error_text(with_backtrace ? report + platform::system::backtrace() : report);
    // Its leading empty line separates it from earlier output; a box has none.
    platform::system::show_report_box_if_console_closes(ORVANTA_PRODUCT_NAME, std::string_view(report).substr(1));
}

}  // namespace shell
