// The operating-system services any POSIX system offers alike.
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "platform/system.h"

namespace platform::system {

// The main thread's name is the process's name in ps, top and pkill: it stays.
void name_main_thread(std::string_view) {}

void write_error_text(std::string_view text) {
    std::fflush(stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// A program started from a desktop here has no console at all; one started
// from a terminal keeps it.
void show_report_box_if_console_closes(std::string_view, std::string_view) {}

// Values are bytes here; they count as Unicode when they are well-formed UTF-8.
EnvironmentValue environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return {};
    std::string text = value;
    if (!base::is_valid_utf8(text)) return {EnvironmentValue::Kind::not_unicode, {}};
    return {EnvironmentValue::Kind::text, std::move(text)};
}

}  // namespace platform::system
