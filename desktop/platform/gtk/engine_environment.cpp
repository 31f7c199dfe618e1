#include "engine_environment.h"

#include <glib.h>

namespace platform::gtk {

void clear_engine_variables() {
    for (const char* name : {
             // The remote inspector's servers: a TCP port that drives the page.
             "WEBKIT_INSPECTOR_SERVER",
             "WEBKIT_INSPECTOR_HTTP_SERVER",
             // Turns the web process sandbox off without a word.
             "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
             // GTK_DEBUG=interactive opens GTK's inspector over the window.
             "GTK_DEBUG",
         })
        g_unsetenv(name);
}

void trust_negotiate_only_for(const std::string& origin) {
    g_setenv("SOUP_GSSAPI_TRUSTED_URIS", origin.c_str(), FALSE);
}

}  // namespace platform::gtk
