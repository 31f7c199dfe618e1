#pragma once
#include <string>

// Every process of the engine inherits this process's environment, and the
// engine reads some variables that would open the signed-in page to others
// whatever the settings say. They are taken out before the engine starts.
namespace platform::gtk {

// Removes those variables from this process's environment. Called before
// GTK and the engine start (and before any other thread could read it).
void clear_engine_variables();

// The engine's HTTP library answers a Negotiate (Kerberos) challenge from any
// HTTPS host with the user's ticket unless SOUP_GSSAPI_TRUSTED_URIS lists
// hosts: it is set to `origin`, the first window's, unless an administrator
// has set it. Called before the first web view starts the network process.
void trust_negotiate_only_for(const std::string& origin);

}  // namespace platform::gtk
