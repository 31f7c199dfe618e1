#pragma once

namespace platform::gtk {

// Drops every log record of GLib, GTK and WebKit in this process. The
// platform writes no diagnostics unless an application asks for them, and
// this one does not; texts written straight to standard error still appear.
void drop_log_records();

}  // namespace platform::gtk
