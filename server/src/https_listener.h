#pragma once
// Accepts HTTPS connections and reads their requests within bounds: a cap on
// connections per address group and in all (making room by closing one, see
// connection_slots.h; also when the process is out of descriptors), a
// deadline for each request's head as a whole, a minimum rate for its body,
// an idle timeout between requests, and the head rules of request_head.h. Each connection has a thread of its own, so a slow client
// holds only its own. Requests that pass go to the router, pipelined ones in
// the order they came.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <list>
#include <string>
#include <thread>

#include "connection_slots.h"
#include "request_router.h"
#include "tls_stream.h"

namespace server {

struct ConnectionTimes {
    std::chrono::seconds idle{5};      // waiting for the next request
    std::chrono::seconds head{10};     // from a request's first byte to its blank line; also the TLS handshake
    std::chrono::seconds request{30};  // from the end of the head to the end of the answer
    // A body must arrive at this many bytes a second at least, on average
    // from the end of its head, after a grace and a TLS record's time. A
    // 9.6 kbit/s link with 700 ms round trips still sends 1.2 KB a second.
    std::size_t min_body_rate = 1024;
    std::chrono::seconds body_grace{2};
};

class HttpsListener {
public:
    HttpsListener(SSL_CTX& tls, RequestRouter& router, ConnectionCaps caps = {}, ConnectionTimes times = {});
    ~HttpsListener();
    HttpsListener(const HttpsListener&) = delete;
    HttpsListener& operator=(const HttpsListener&) = delete;

    // Listens on `address` and `port` (0: any free port). The port, or -1.
    int bind(const std::string& address, int port);
    // Accepts connections until stop(), then waits for every connection's
    // thread to end.
    // False when accepting failed.
    bool serve();
    // Callable from any thread.
    void stop();

private:
    using Slot = ConnectionSlots::Slot;
    void serve_connection(int fd, Slot& slot, Endpoint remote, Endpoint local);
    // Answers `stream`'s next request. False when the connection is to end.
    bool answer_next_request(TlsStream& stream, Slot& slot);

    SSL_CTX& tls_;
    RequestRouter& router_;
    ConnectionTimes times_;
    ConnectionSlots slots_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};  // readable once stop() has run
    std::atomic<bool> stopping_ = false;

    // One connection's thread. Joined, never detached: a thread ends with its
    // slot given back before the listener and its slots can go.
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended = false;
    };
    void join_ended_workers();
    std::list<Worker> workers_;  // serve()'s alone
};

}  // namespace server
