/*
 * Wraps an accepted socket's OpenSSL session as an httplib stream in which every operation is
 * bounded by a deadline, and every wait for the client's bytes also ends when the stop descriptor
 * becomes readable. Each public call goes through run, which retries an SSL call and turns
 * WANT_READ or WANT_WRITE into a poll through wait. Bytes pulled early by receive sit in buffer_
 * from position_ on, and read hands those out before asking OpenSSL for more. begin_request sets
 * the byte allowance and the deadline_ that read and write use, so it comes before each request's
 * reads and writes. A failed read or write sets broken_, after which write refuses and
 * close_notify skips the TLS shutdown.
 */
#include "tls_stream.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace server {
namespace {

// Reads into the buffer go in pieces this large, so it grows only as bytes come.
constexpr std::size_t receive_piece = 4096;
// How long the rest of a refused request is read and dropped.
constexpr auto linger_time = std::chrono::seconds(1);

// OpenSSL takes int lengths, so a larger size is cut to INT_MAX and the call may move fewer bytes
// than asked.
int clamp_to_int(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

TlsStream::TlsStream(int fd, SSL* ssl, Endpoint remote, Endpoint local, int stop_fd)
    : fd_(fd), ssl_(ssl), remote_(std::move(remote)), local_(std::move(local)), stop_fd_(stop_fd) {}

TlsStream::~TlsStream() { SSL_free(ssl_); }

// The timeout is recomputed from the deadline on every pass and rounded up, so 0.4 ms left polls
// for 1 ms instead of spinning at 0; a zero return goes round again so that only the top check
// reports timed_out. When the stop descriptor is watched and ready, closed wins over socket
// readiness.
TlsStream::Outcome TlsStream::wait(short events, Clock::time_point deadline, bool watch_stop) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Outcome::timed_out;
        pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
        int ready = ::poll(fds, watch_stop ? 2 : 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Outcome::failed;
        if (ready == 0) continue;  // the loop sees the deadline
        if (watch_stop && fds[1].revents) return Outcome::closed;
        return Outcome::ok;
    }
}

template <class Call>
int TlsStream::run(Call call, Clock::time_point deadline, bool watch_stop, Outcome& outcome) {
    for (;;) {
        // SSL_get_error and ERR_peek_error read the thread's error queue, so a leftover entry from
        // an earlier call would turn a plain end of stream into failed.
        ERR_clear_error();
        int result = call();
        if (result > 0) {
            outcome = Outcome::ok;
            return result;
        }
        int error = SSL_get_error(ssl_, result);
        short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0) {
            // A TLS close_notify, or a system-call error with nothing queued (the peer dropped the
            // TCP connection), counts as closed; anything else is failed.
            outcome = error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
                          ? Outcome::closed
                          : Outcome::failed;
            return result;
        }
        outcome = wait(events, deadline, watch_stop);
        if (outcome != Outcome::ok) return -1;
    }
}

TlsStream::Outcome TlsStream::handshake(Clock::time_point deadline) {
    Outcome outcome;
    run([&] { return SSL_accept(ssl_); }, deadline, true, outcome);
    return outcome;
}

TlsStream::Outcome TlsStream::await_data(Clock::time_point deadline) {
    // SSL_pending counts bytes OpenSSL has already decrypted; poll cannot see them because they
    // have left the socket, so without this a pipelined request could stall until the deadline.
    if (!unread().empty() || SSL_pending(ssl_) > 0) return Outcome::ok;
    return wait(POLLIN, deadline, true);
}

TlsStream::Outcome TlsStream::receive(std::size_t most, Clock::time_point deadline) {
    // Consumed bytes are dropped before appending, so the buffer only ever holds unread bytes.
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    std::size_t had = buffer_.size();
    // With 10 bytes held and most = 100000, the buffer becomes 4106 bytes for the read and is
    // trimmed back to 10 plus what arrived.
    buffer_.resize(had + std::min(most, receive_piece));
    Outcome outcome;
    int got = run([&] { return SSL_read(ssl_, buffer_.data() + had, clamp_to_int(buffer_.size() - had)); }, deadline,
                  true, outcome);
    buffer_.resize(had + static_cast<std::size_t>(std::max(got, 0)));
    return outcome;
}

void TlsStream::begin_request(std::size_t length, Clock::time_point deadline) {
    request_left_ = length;
    deadline_ = deadline;
    read_past_request_ = false;
}

bool TlsStream::is_readable() const { return !unread().empty() || SSL_pending(ssl_) > 0; }

bool TlsStream::is_writable() const { return !broken_; }

// At zero allowance it reports end of stream and records that the router asked past the request,
// which read_exactly checks. With request_left_ = 300, 200 buffered and size = 1000, it returns
// the 200 buffered bytes; the next call reads at most 100 from TLS.
ssize_t TlsStream::read(char* ptr, size_t size) {
    if (request_left_ == 0) {
        read_past_request_ = true;
        return 0;
    }
    size = std::min(size, request_left_);
    if (!unread().empty()) {
        size = std::min(size, buffer_.size() - position_);
        std::memcpy(ptr, buffer_.data() + position_, size);
        position_ += size;
        request_left_ -= size;
        return static_cast<ssize_t>(size);
    }
    Outcome outcome;
    int got = run([&] { return SSL_read(ssl_, ptr, clamp_to_int(size)); }, deadline_, true, outcome);
    if (got <= 0) {
        broken_ = true;
        return outcome == Outcome::closed ? 0 : -1;
    }
    request_left_ -= static_cast<std::size_t>(got);
    return got;
}

ssize_t TlsStream::write(const char* ptr, size_t size) {
    if (broken_) return -1;
    if (size == 0) return 0;
    Outcome outcome;
    // The stop descriptor is not watched here, so a shutdown does not cut off an answer being
    // written.
    int sent = run([&] { return SSL_write(ssl_, ptr, clamp_to_int(size)); }, deadline_, false, outcome);
    if (sent <= 0) {
        broken_ = true;
        return -1;
    }
    return sent;
}

void TlsStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = remote_.ip;
    port = remote_.port;
}

void TlsStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = local_.ip;
    port = local_.port;
}

void TlsStream::answer_and_close(std::string_view answer, Clock::time_point deadline) {
    deadline_ = deadline;
    // A failed write leaves the connection broken_, so the early return also skips the TLS
    // shutdown and the drain.
    for (std::size_t sent = 0; sent < answer.size();) {
        ssize_t n = write(answer.data() + sent, answer.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    close_notify();
    ::shutdown(fd_, SHUT_WR);
    // The client may still be sending the request; closing with its bytes
    // unread would reset the connection and could destroy the answer.
    char discard[4096];
    // The drain lasts one second at most and never past the caller's deadline.
    auto linger_end = std::min(deadline, Clock::now() + linger_time);
    while (wait(POLLIN, linger_end, true) == Outcome::ok) {
        // Plain recv is enough because the bytes are dropped; it stops at the peer's FIN or a hard
        // error, while EAGAIN or EINTR just polls again.
        ssize_t n = ::recv(fd_, discard, sizeof discard, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

void TlsStream::close_notify() {
    if (!broken_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
    }
}

}  // namespace server
