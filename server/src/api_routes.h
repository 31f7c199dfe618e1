#pragma once
// The platform API under /api/v1/: setup status, first-run setup, sign-in,
// session, sign-out and the company record. Every answer is JSON, failures
// as {"error": "..."}.
#include <httplib.h>

#include "sign_in_throttle.h"
#include "store.h"

namespace server {

inline constexpr std::size_t max_request_body = 64 * 1024;

void add_api_routes(httplib::Server& server, Store& store, SignInThrottle& throttle);

// Gives the library's own failures (unknown route, chunked body too large,
// bad request line) a JSON error body like every other failure.
httplib::Server::HandlerResponse fill_empty_error(const httplib::Request& request, httplib::Response& response);

// A JSON error answer.
void send_error(httplib::Response& response, int status, const std::string& message);

}  // namespace server
