#pragma once
// The server's routes, asked one request at a time by the listener once it
// has read that request's head within its limits. The routing, body reading
// and answer writing are the HTTP library's.
#include <httplib.h>

#include "range_limits.h"

namespace server {

class RequestRouter : public httplib::Server {
public:
    // Answers the request that `stream` holds. `last` asks for
    // "Connection: close"; `client_closes` is set when the request asks for
    // it. False when no answer could be written.
    bool answer(httplib::Stream& stream, bool last, bool& client_closes) {
        return process_request(stream, last, client_closes, [](httplib::Request& request) {
            limit_ranges(request.ranges);
        });
    }
};

}  // namespace server
