/*
 * Opens TLS connections to the test server from a chosen loopback source address, so the server
 * sees each test's connections as coming from distinct clients. The client writes raw request
 * bytes and reads answers back, either up to Content-Length or until the connection closes. Socket
 * timeouts bound every blocking read and write. status_of pulls the status code out of a received
 * answer.
 */
#include "tls_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "server_process.h"

namespace server_test {
namespace {

sockaddr_in loopback(const std::string& address, int port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    // A source with port 0 lets the kernel pick an ephemeral port.
    in.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    return in;
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
    // Splits milliseconds into seconds and microseconds. For example, 1500 ms becomes {1, 500000}.
    // The timeouts make a blocking SSL_read or SSL_write fail instead of hanging.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

std::unique_ptr<RawTlsClient> RawTlsClient::connect(int port, const std::string& source,
                                                    std::chrono::milliseconds timeout) {
    // A server that closes while a test writes must fail the write, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    set_timeouts(fd, timeout);
    sockaddr_in from = loopback(source, 0);
    sockaddr_in to = loopback("127.0.0.1", port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(context, test_certificate().cert.c_str(), nullptr);
    // Verification fails unless the server presents a chain that ends at the test certificate.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    // The client is built before the handshake, so a failed handshake frees the SSL object, the
    // context and the socket through the destructor.
    std::unique_ptr<RawTlsClient> client(new RawTlsClient(fd, context, ssl));
    if (SSL_connect(ssl) != 1) return nullptr;
    return client;
}

RawTlsClient::~RawTlsClient() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    ::close(fd_);
}

bool RawTlsClient::send(std::string_view bytes) {
    // An empty write counts as sent, and SSL_write is never called for it.
    return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

bool RawTlsClient::answer_waiting() const {
    pollfd p{fd_, POLLIN, 0};
    // SSL_pending counts records that are already decrypted and buffered, which poll on the socket
    // cannot see.
    if (SSL_pending(ssl_) > 0) return true;
    if (::poll(&p, 1, 0) <= 0) return false;
    // Readable may only mean session tickets; peek without blocking for
    // application data (or the end of the connection).
    int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    char byte;
    int peeked = SSL_peek(ssl_, &byte, 1);
    // WANT_READ means the readable bytes held no application data. Any other result, including the
    // peer closing, means a read would return at once.
    bool waiting = peeked > 0 || SSL_get_error(ssl_, peeked) != SSL_ERROR_WANT_READ;
    fcntl(fd_, F_SETFL, flags);
    return waiting;
}

bool RawTlsClient::send_repeated(std::string_view bytes, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) {
        // Stops sending as soon as the server has answered, for example with an early rejection.
        // The caller then reads that answer.
        if (answer_waiting()) return true;
        if (!send(bytes)) return answer_waiting();
    }
    return true;
}

std::string RawTlsClient::read_until_closed(std::chrono::milliseconds timeout) {
    set_timeouts(fd_, timeout);
    std::string received;
    char buffer[16384];
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int n = SSL_read(ssl_, buffer, sizeof buffer);
        // Stops on close, on error, or when the socket timeout expires inside SSL_read.
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string RawTlsClient::read_answer(std::chrono::milliseconds timeout) {
    set_timeouts(fd_, timeout);
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto head_end = received.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            auto length_at = received.find("Content-Length: ");
            // The value starts 16 characters after the header name, and a Content-Length found
            // only in the body is ignored. For example, with the head ending at 100 and a length
            // of 20, reading stops at 124 bytes.
            std::size_t length = length_at < head_end ? std::strtoull(received.c_str() + length_at + 16, nullptr, 10) : 0;
            if (received.size() >= head_end + 4 + length) break;
        }
        char byte;
        // Reading one byte at a time consumes nothing past this answer, so a following answer on
        // the same connection stays unread.
        if (SSL_read(ssl_, &byte, 1) <= 0) break;
        received += byte;
    }
    return received;
}

int status_of(std::string_view received) {
    if (!received.starts_with("HTTP/1.1 ") || received.size() < 12) return 0;
    int status = 0;
    // For "HTTP/1.1 429 Too Many Requests", characters 9 to 11 give 429. Any other prefix, or too
    // short an answer, gives 0.
    std::from_chars(received.data() + 9, received.data() + 12, status);
    return status;
}

}  // namespace server_test
