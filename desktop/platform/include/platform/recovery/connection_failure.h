#pragma once
// Why a page could not be reached, in the words the user reads. The backend
// tells which kind its engine's error is.
#include <string_view>

namespace platform {

enum class ConnectionFailure {
    no_connection,          // refused, reset, or no route to the server
    untrusted_certificate,  // the engine refused the server's certificate
    unknown_name,           // the server's name does not resolve
    no_answer,              // connected, but the server never answered
};

// One or two plain Russian sentences.
std::string_view describe(ConnectionFailure failure);

}  // namespace platform
