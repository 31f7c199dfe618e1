#include "https_listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "api_routes.h"
#include "chunked_body.h"
#include "request_head.h"

namespace server {
namespace {

using Clock = TlsStream::Clock;
using Phase = ConnectionSlots::Phase;

// The largest TLS record: a client's bytes can be read only a record at a time.
constexpr std::size_t max_tls_record = 16 * 1024;

// The answer to a request refused before it reached the router; the
// connection is closed after it, since the rest of the request is unread.
std::string refusal(int status) {
    struct Text {
        int status;
        const char* reason;
        std::string error;
    };
    const Text texts[] = {
        {400, "Bad Request", "malformed request"},
        {408, "Request Timeout", "the request took too long to arrive"},
        {413, "Payload Too Large", "the request body is larger than " + std::to_string(max_request_body / 1024) + " KiB"},
        {415, "Unsupported Media Type", "request bodies are taken without Content-Encoding"},
        {414, "URI Too Long", "the request line is longer than " + std::to_string(max_request_line / 1024) + " KiB"},
        {431, "Request Header Fields Too Large",
         "the header section is larger than " + std::to_string(max_header_section / 1024) + " KiB, has a field over " +
             std::to_string(max_header_field / 1024) + " KiB or more than " + std::to_string(max_header_fields) +
             " fields"},
        {501, "Not Implemented", "unsupported transfer coding"},
    };
    const Text* text = &texts[0];
    for (const auto& candidate : texts)
        if (candidate.status == status) text = &candidate;
    std::string body = nlohmann::json{{"error", text->error}}.dump();
    return "HTTP/1.1 " + std::to_string(text->status) + " " + text->reason +
           "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

Endpoint endpoint_of(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = "";
    char port[NI_MAXSERV] = "";
    getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
    return {host, std::atoi(port)};
}

}  // namespace

HttpsListener::HttpsListener(SSL_CTX& tls, RequestRouter& router, ConnectionCaps caps, ConnectionTimes times)
    : tls_(tls), router_(router), times_(times), slots_(caps) {
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
}

HttpsListener::~HttpsListener() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

int HttpsListener::bind(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    for (addrinfo* candidate = found; candidate && listen_fd_ < 0; candidate = candidate->ai_next) {
        int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0)
            listen_fd_ = fd;
        else
            ::close(fd);
    }
    freeaddrinfo(found);
    if (listen_fd_ < 0) return -1;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    return endpoint_of(bound, length).port;
}

void HttpsListener::stop() {
    if (stopping_.exchange(true)) return;
    char byte = 0;
    // Never read: the pipe stays readable and wakes every wait that watches it.
    [[maybe_unused]] auto written = ::write(stop_pipe_[1], &byte, 1);
}

bool HttpsListener::serve() {
    bool accepting = true;
    while (!stopping_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            accepting = false;
            break;
        }
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;

        sockaddr_storage peer{};
        socklen_t peer_length = sizeof peer;
        int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: room is made as at the connection cap, and
            // the connection waiting is taken once the one closed has gone.
            // A connection reset before it was taken: the next may fare better.
            if (errno == EMFILE || errno == ENFILE) {
                slots_.close_one();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        Endpoint remote = endpoint_of(peer, peer_length);
        auto slot = slots_.take(remote.ip, fd, Clock::now());
        if (!slot) {
            // A quick refusal: the client sees the connection closed at once.
            ::close(fd);
            continue;
        }
        sockaddr_storage own{};
        socklen_t own_length = sizeof own;
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length);
        // Answers are small and written in pieces; without TCP_NODELAY each
        // one waits out the peer's delayed acknowledgement (about 40 ms).
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        join_ended_workers();
        Worker& worker = workers_.emplace_back();
        try {
            worker.thread = std::thread([this, &worker, fd, remote, local = endpoint_of(own, own_length),
                                         slot = std::move(*slot)]() mutable {
                serve_connection(fd, slot, std::move(remote), std::move(local));
                worker.ended = true;
            });
        } catch (const std::system_error&) {
            // The slot, gone with the thread that never started, closed the socket.
            workers_.pop_back();
        }
    }
    for (Worker& worker : workers_) worker.thread.join();
    workers_.clear();
    return accepting;
}

void HttpsListener::join_ended_workers() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.ended) return false;
        worker.thread.join();
        return true;
    });
}

void HttpsListener::serve_connection(int fd, Slot& slot, Endpoint remote, Endpoint local) {
    SSL* ssl = SSL_new(&tls_);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        return;
    }
    TlsStream stream(fd, ssl, std::move(remote), std::move(local), stop_pipe_[0]);
    if (stream.handshake(Clock::now() + times_.head) != TlsStream::Outcome::ok) return;
    while (answer_next_request(stream, slot)) {
    }
}

bool HttpsListener::answer_next_request(TlsStream& stream, Slot& slot) {
    // Waiting, this connection may be closed to make room for a new one.
    if (!slot.enter(Phase::idle, Clock::now())) return false;
    if (stream.await_data(Clock::now() + times_.idle) != TlsStream::Outcome::ok) {
        stream.close_notify();
        return false;
    }
    if (!slot.enter(Phase::head, Clock::now())) return false;
    auto refuse = [&](int status) {
        stream.answer_and_close(refusal(status), Clock::now() + times_.request);
        return false;
    };

    const auto head_deadline = Clock::now() + times_.head;
    HeadScan head = scan_head(stream.unread());
    while (head.state == HeadScan::State::incomplete) {
        auto received = stream.receive(max_request_head + 1 - stream.unread().size(), head_deadline);
        if (received == TlsStream::Outcome::timed_out) return refuse(408);
        if (received != TlsStream::Outcome::ok) return false;
        head = scan_head(stream.unread());
    }
    if (head.state == HeadScan::State::refused) return refuse(head.status);
    stream.replace_unread(0, head.start, "");
    head.size -= head.start;
    RequestLine line = check_request_line(stream.unread().substr(0, head.size));
    if (line.status != 0) return refuse(line.status);
    if (!line.origin_line.empty()) {
        std::size_t old_line = stream.unread().find('\n') + 1;
        stream.replace_unread(0, old_line, line.origin_line);
        head.size = head.size - old_line + line.origin_line.size();
    }
    std::string readable = without_unreadable_ranges(stream.unread().substr(0, head.size));
    stream.replace_unread(0, head.size, readable);
    head.size = readable.size();
    if (!slot.enter(Phase::body, Clock::now())) return false;

    BodyFraming framing = body_framing(stream.unread().substr(0, head.size), max_request_body);
    if (framing.status != 0) return refuse(framing.status);
    // The body is read whole before the request is routed, and must keep to
    // the minimum rate: the next TLS record (read only once it is whole, up
    // to 16 KiB) is due by the time the bytes so far and that record would
    // take at that rate, after a grace.
    const auto body_start = Clock::now();
    const auto request_deadline = body_start + times_.request;
    auto next_byte_due = [&] {
        std::size_t due = stream.unread().size() - head.size + max_tls_record;
        return std::min(request_deadline, body_start + times_.body_grace +
                                              std::chrono::milliseconds(due * 1000 / times_.min_body_rate));
    };
    std::size_t body = framing.length;
    if (framing.kind == BodyFraming::Kind::length) {
        while (stream.unread().size() < head.size + body) {
            auto received = stream.receive(head.size + body - stream.unread().size(), next_byte_due());
            if (received == TlsStream::Outcome::timed_out) return refuse(408);
            if (received != TlsStream::Outcome::ok) return false;
        }
    } else if (framing.kind == BodyFraming::Kind::chunked) {
        auto chunked = scan_chunked(stream.unread().substr(head.size), max_request_body);
        while (chunked.state == ChunkedScan::State::incomplete) {
            auto most = head.size + max_request_body + max_chunked_framing + 1 - stream.unread().size();
            auto received = stream.receive(most, next_byte_due());
            if (received == TlsStream::Outcome::timed_out) return refuse(408);
            if (received != TlsStream::Outcome::ok) return false;
            chunked = scan_chunked(stream.unread().substr(head.size), max_request_body);
        }
        if (chunked.state == ChunkedScan::State::refused) return refuse(chunked.status);
        std::string content = as_one_chunk(chunked.content);
        stream.replace_unread(head.size, chunked.size, content);
        body = content.size();
    }
    stream.begin_request(head.size + body, request_deadline);
    if (!slot.enter(Phase::answer, Clock::now())) return false;

    bool client_closes = false;
    bool answered = router_.answer(stream, request_deadline, stopping_, client_closes);
    // Unless this request was read exactly to its end, where the next one
    // starts is unknown.
    bool next_request_found = stream.read_exactly(framing.kind == BodyFraming::Kind::none);
    if (!answered || stream.broken()) return false;
    if (client_closes || stopping_ || !next_request_found) {
        stream.close_notify();
        return false;
    }
    return true;
}

}  // namespace server
