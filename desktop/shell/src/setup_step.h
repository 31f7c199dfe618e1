#pragma once
#include "platform/app.h"
#include "url/url.h"

namespace shell {

// The public origin, resolved once at start: the main window's server, and
// what sets this program's one instance in the session apart.
platform::Result<url::Url> main_window_url();

// Called once when the event loop is ready: opens the main window on the
// public origin, held there by the navigation test, or fails with why the
// origin could not be resolved.
platform::Status open_main_window(platform::App& app, const platform::Result<url::Url>& public_url);

}  // namespace shell
