#pragma once
// Web content runs inside the engine's bubblewrap sandbox: a web process that
// a page breaks into sees the system's libraries and fonts, not the user's
// home folder, and talks to the rest only through the engine's own channels.
#include <webkit2/webkit2.h>

namespace platform::gtk {

// Turns the sandbox on for every web process of the context. Where the system
// cannot give one, says so in one line on standard error and leaves it off.
void confine_web_processes(WebKitWebContext* context);

}  // namespace platform::gtk
