/*
 * Turns the arguments after the program name into ServerOptions and builds the help text from the
 * same defaults. parse_options maps each option name to a setter that checks and stores its value:
 * counts go through whole_number's range check, and durations through a setter limited to one
 * week. Arguments are read in order, so a repeated option keeps its last value. Paths that depend
 * on the data folder, and the check between the two sign-in durations, wait until every argument
 * has been read.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace server {
namespace {

// Parses all of `text` as a decimal number in [low, high]. A leading '+' or space, any trailing
// character (as in "80x"), overflow or a value out of range all fail with the same message, which
// names the option and the range.
base::Result<long, base::Error> whole_number(std::string_view name, std::string_view text, long low, long high) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return base::fail("option " + std::string(name) + " takes a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return value;
}

}  // namespace

std::filesystem::path default_data_dir() {
    // XDG_DATA_HOME counts only when it is an absolute path; an empty or relative value falls
    // through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "orvanta-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/orvanta-server";
    // Neither variable is usable, so the folder lands under the working directory.
    return std::filesystem::current_path() / "orvanta-server-data";
}

std::string usage_text() {
    // A default ServerOptions supplies the defaults printed below, so the text follows any change
    // to them. The web root is the exception: it comes from the build-time macro.
    ServerOptions d;
    return "Usage: orvanta-server [options]\n"
           "\n"
           "Reference Orvanta platform server: serves the web client and the platform API\n"
           "under /api/v1/ over HTTPS.\n"
           "\n"
           "  --address ADDR        address to listen on (default " + d.address + ")\n"
           "  --port PORT           TCP port, 0 for any free port (default " + std::to_string(d.port) + ")\n"
           "  --data DIR            data folder with the database (default\n"
           "                        $XDG_DATA_HOME/orvanta-server, else ~/.local/share/orvanta-server)\n"
           "  --cert FILE           TLS certificate chain, PEM (default DIR/tls/cert.pem)\n"
           "  --key FILE            TLS private key, PEM (default DIR/tls/key.pem)\n"
           "  --web-root DIR        the web client's build output (default " ORVANTA_SERVER_WEB_ROOT ")\n"
           "  --signin-failure-limit N\n"
           "                        failed sign-ins per user name and address before sign-in\n"
           "                        for that pair is refused for a while, and per address\n"
           "                        before sign-ins from there are slowed; past " + std::to_string(name_failure_factor) + " times as\n"
           "                        many for one user name from all addresses, its sign-ins\n"
           "                        are queued one at a time (default " + std::to_string(d.throttle.failure_limit) + ")\n"
           "  --signin-delay SECONDS\n"
           "                        first refusal period; it doubles with each further\n"
           "                        failure (default " + std::to_string(d.throttle.first_delay.count()) + ")\n"
           "  --signin-window SECONDS\n"
           "                        failures further apart than this start a new count; also\n"
           "                        the longest refusal period (default " + std::to_string(d.throttle.window.count()) + ")\n"
           "  --help                show this text\n"
           "\n"
           "A self-signed certificate for local use can be made with:\n"
           "  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \\\n"
           "    -days 365 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \\\n"
           "    -keyout DIR/tls/key.pem -out DIR/tls/cert.pem\n";
}

base::Result<ServerOptions, base::Error> parse_options(std::span<char* const> args) {
    ServerOptions options;
    // The web root's default is the build-time path, set here rather than in ServerOptions.
    options.web_root = ORVANTA_SERVER_WEB_ROOT;
    // The default data folder is computed only when --data never appears.
    bool data_given = false;

    using Setter = std::function<base::Status(std::string_view)>;
    // Makes a setter for a duration field, from 1 second to 604800 (7 days). `target` refers into
    // `options`, which outlives every setter.
    auto seconds = [](std::string_view name, std::chrono::seconds& target) {
        return Setter([name, &target](std::string_view text) -> base::Status {
            auto value = whole_number(name, text, 1, 7 * 24 * 3600);
            if (!value) return base::fail(value.error());
            target = std::chrono::seconds(*value);
            return base::Done{};
        });
    };
    const std::map<std::string_view, Setter> setters = {
        {"--address", [&](std::string_view v) -> base::Status {
             options.address = v;
             return base::Done{};
         }},
        {"--port", [&](std::string_view v) -> base::Status {
             auto value = whole_number("--port", v, 0, 65535);
             if (!value) return base::fail(value.error());
             options.port = static_cast<int>(*value);
             return base::Done{};
         }},
        {"--data", [&](std::string_view v) -> base::Status {
             options.data_dir = v;
             data_given = true;
             return base::Done{};
         }},
        {"--cert", [&](std::string_view v) -> base::Status {
             options.cert_file = v;
             return base::Done{};
         }},
        {"--key", [&](std::string_view v) -> base::Status {
             options.key_file = v;
             return base::Done{};
         }},
        {"--web-root", [&](std::string_view v) -> base::Status {
             options.web_root = v;
             return base::Done{};
         }},
        {"--signin-failure-limit", [&](std::string_view v) -> base::Status {
             auto value = whole_number("--signin-failure-limit", v, 1, 1000);
             if (!value) return base::fail(value.error());
             options.throttle.failure_limit = static_cast<int>(*value);
             return base::Done{};
         }},
        {"--signin-delay", seconds("--signin-delay", options.throttle.first_delay)},
        {"--signin-window", seconds("--signin-window", options.throttle.window)},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // --help returns at once, wherever it stands. Later arguments are not read, and defaults
        // and the delay check are skipped. Any error in an earlier argument has already failed.
        if (arg == "--help" || arg == "-h") {
            options.show_help = true;
            return options;
        }
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        // "--port=8443" is split at its first '='. "--port 8443" takes the value from the next
        // argument instead. An argument without a leading "--" is never split.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        auto setter = setters.find(name);
        // The message quotes the whole argument, including any "=value".
        if (setter == setters.end()) return base::fail("unknown option \"" + std::string(arg) + "\"");
        if (!has_value) {
            // An option name given as the last argument has nothing to take.
            if (i + 1 == args.size()) return base::fail("option " + std::string(name) + " needs a value");
            value = args[++i];
        }
        // An empty value fails in both forms, e.g. "--address=" or "--data ''".
        if (value.empty()) return base::fail("option " + std::string(name) + " needs a value");
        if (auto set = setter->second(value); !set) return base::fail(set.error());
    }

    // Filled after the loop so that order does not matter: "--cert c.pem --data /srv/o" still uses
    // /srv/o for the data, and "--data /srv/o" alone gives /srv/o/tls/cert.pem and
    // /srv/o/tls/key.pem.
    if (!data_given) options.data_dir = default_data_dir();
    if (options.cert_file.empty()) options.cert_file = options.data_dir / "tls" / "cert.pem";
    if (options.key_file.empty()) options.key_file = options.data_dir / "tls" / "key.pem";
    // Checked only after both values are known, so either option may come first. With the values
    // equal, as in "--signin-delay 60 --signin-window 60", the check passes.
    if (options.throttle.first_delay > options.throttle.window)
        return base::fail(std::string("--signin-delay must not be longer than --signin-window"));
    return options;
}

}  // namespace server
