#pragma once
// Serves the web client's build output at "/". A GET for a path that names no
// file gets index.html, so the single-page client can start from any address;
// no path leads outside the web root.
#include <filesystem>
#include <httplib.h>

namespace server {

void add_web_client_routes(httplib::Server& server, const std::filesystem::path& web_root);

}  // namespace server
