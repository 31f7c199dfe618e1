#pragma once
// The server's command line: where it listens, where it keeps its data, its
// TLS certificate, the web client it serves and how hard it slows down
// repeated failed sign-ins.
#include <filesystem>
#include <span>
#include <string>

#include "sign_in_throttle.h"
#include "base/error.h"

namespace server {

struct ServerOptions {
    bool show_help = false;
    std::string address = "127.0.0.1";
    int port = 8443;  // 0 asks the system for any free port
    std::filesystem::path data_dir;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
    std::filesystem::path web_root;
    ThrottleRule throttle;
};

// Where the server keeps its data unless told otherwise:
// $XDG_DATA_HOME/orvanta-server, else ~/.local/share/orvanta-server.
std::filesystem::path default_data_dir();

// Reads the arguments after the program name. The error text says which
// argument is wrong.
base::Result<ServerOptions, base::Error> parse_options(std::span<char* const> args);

std::string usage_text();

}  // namespace server
