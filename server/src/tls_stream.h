#pragma once
// One client's TLS connection as the request router reads and writes it.
// The socket is non-blocking and every wait has a deadline, so no client can
// hold a read or write longer than its request is given. Bytes that arrive
// ahead of time (a pipelined request) wait in a buffer of their own.
#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <string_view>

namespace server {

struct Endpoint {
    std::string ip;
    int port = 0;
};

class TlsStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { ok, closed, timed_out, failed };

    // Takes over `ssl`; `fd` stays the caller's to close. A readable
    // `stop_fd` ends every wait for the client's bytes (not those for
    // writing an answer: an answer under way is finished).
    TlsStream(int fd, SSL* ssl, Endpoint remote, Endpoint local, int stop_fd);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    Outcome handshake(Clock::time_point deadline);

    // Waits until the client has sent something that is not yet read.
    Outcome await_data(Clock::time_point deadline);
    // Reads up to `most` more bytes into the buffer.
    Outcome receive(std::size_t most, Clock::time_point deadline);
    // What has been received and not yet read through read().
    std::string_view unread() const { return std::string_view(buffer_).substr(position_); }
    // Replaces `length` unread bytes, from `offset` on, with `bytes`.
    void replace_unread(std::size_t offset, std::size_t length, std::string_view bytes) {
        buffer_.replace(position_ + offset, length, bytes);
    }

    // From now on read() gives `length` bytes at most (this request's head
    // and body) and reports the end after them; reads and writes give up at
    // `deadline`.
    void begin_request(std::size_t length, Clock::time_point deadline);
    // The request was read to its end and no further: the next one starts
    // right after it. `open_ended` requests have no body, but the router
    // may read on looking for one.
    bool read_exactly(bool open_ended) const { return request_left_ == 0 && (open_ended || !read_past_request_); }
    // A read or write failed or ran out of time: the connection is done.
    bool broken() const { return broken_; }

    // Sends a last answer, tells the client the connection ends, and for a
    // moment reads and drops whatever it is still sending, so that the
    // answer is not lost to a reset.
    void answer_and_close(std::string_view answer, Clock::time_point deadline);
    // Ends the connection cleanly.
    void close_notify();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    Outcome wait(short events, Clock::time_point deadline, bool watch_stop);
    // Runs an OpenSSL call until it makes progress, waiting as it asks.
    template <class Call>
    int run(Call call, Clock::time_point deadline, bool watch_stop, Outcome& outcome);

    int fd_;
    SSL* ssl_;
    Endpoint remote_;
    Endpoint local_;
    int stop_fd_;
    std::string buffer_;
    std::size_t position_ = 0;
    std::size_t request_left_ = 0;
    Clock::time_point deadline_;
    bool read_past_request_ = false;
    bool broken_ = false;
};

}  // namespace server
