#include "sandbox.h"

#include <cstdio>
#include <string>

#include "texts.h"

namespace platform::gtk {
namespace {

// The engine starts each web process through bubblewrap, in new PID, IPC, UTS
// and network namespaces. Where the system forbids them (no user namespaces
// for this user, as in some containers) every web process would end at once
// and no page would ever show; the same request made here once tells.
bool sandbox_can_start() {
    const gchar* argv[] = {"/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc",
                           "--unshare-uts", "--unshare-net", "--die-with-parent", "/bin/true", nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                      GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

void confine_web_processes(WebKitWebContext* context) {
    if (sandbox_can_start()) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
        return;
    }
    std::fprintf(stderr, "%s\n", std::string(texts::no_sandbox).c_str());
}

}  // namespace platform::gtk
