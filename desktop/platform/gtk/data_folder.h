#pragma once
// Where web views keep their profile (cookies, storage, caches): folders
// named after the application's identifier in the user's data and cache
// folders, private to the user.
#include <string>

#include <webkit2/webkit2.h>

namespace platform::gtk {

// A web context keeping its profile there, and the file its cookies are to
// be kept in (given to the engine once its network may start). Where no
// folder can be named the engine keeps its own default, silently.
WebKitWebContext* new_web_context(const std::string& identifier, std::string& cookie_file);

}  // namespace platform::gtk
