#pragma once
// Whether a server takes connections again: a TCP connection to it, with
// nothing sent.
#include <chrono>
#include <string>

namespace platform::win32 {

// Whether a TCP connection to the server of `url` (port 443 unless it
// names one) is accepted within `limit`. Blocks: a name lookup may take
// long, so it runs on a thread of its own.
bool accepts_connections(const std::string& url, std::chrono::seconds limit);

}  // namespace platform::win32
