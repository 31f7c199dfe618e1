#pragma once
#include "platform/app.h"

namespace shell {

// Called once when the event loop is ready: resolves the public origin and
// opens the main window on it, held there by the navigation test.
platform::Status open_main_window(platform::App& app);

}  // namespace shell
