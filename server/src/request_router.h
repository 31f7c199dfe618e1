#pragma once
// The server's routes, asked one request at a time by the listener once it
// has read that request's head and body within their limits. The routing
// and answer writing are the HTTP library's.
#include <httplib.h>

#include <chrono>

#include "range_limits.h"

namespace server {

// When the answer to the request this thread is making must have left.
// Each connection has a thread of its own, so this is that connection's
// current request; a handler that waits (for a slot, a slow-down) ends its
// wait by it.
inline thread_local std::chrono::steady_clock::time_point answer_deadline;

class RequestRouter : public httplib::Server {
public:
    // Answers the request that `stream` holds by `deadline`. `last` asks for
    // "Connection: close"; `client_closes` is set when the request asks for
    // it. False when no answer could be written.
    bool answer(httplib::Stream& stream, std::chrono::steady_clock::time_point deadline, bool last,
                bool& client_closes) {
        answer_deadline = deadline;
        return process_request(stream, last, client_closes, [](httplib::Request& request) {
            // Only files have parts worth asking for; an API answer is whole.
            if (is_api_path(request.path)) request.ranges.clear();
            limit_ranges(request.ranges);
        });
    }
};

}  // namespace server
