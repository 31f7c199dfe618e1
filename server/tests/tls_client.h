#pragma once
// A TLS client that sends exactly the bytes a test gives it, from any
// loopback address: for requests no well-behaved HTTP client would send.
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace server_test {

class RawTlsClient {
public:
    // Connects from `source` (any 127.0.0.0/8 address) to the server on
    // 127.0.0.1:`port` and completes the handshake, trusting only the test
    // certificate. nullptr when the server refuses or closes the connection.
    static std::unique_ptr<RawTlsClient> connect(int port, const std::string& source = "127.0.0.1",
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~RawTlsClient();
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;

    // False once the server has closed or reset the connection.
    bool send(std::string_view bytes);
    // Sends `bytes` `times` over, stopping early once the server has answered
    // (it may stop reading when the request passes a limit). False if the
    // server closed the connection without an answer.
    bool send_repeated(std::string_view bytes, std::size_t times);
    // Everything the server sends until it closes the connection, or what
    // came before `timeout`.
    std::string read_until_closed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // One answer with a Content-Length body, read up to its end and no
    // further; what came before the connection closed or `timeout` passed.
    std::string read_answer(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    RawTlsClient(int fd, SSL_CTX* context, SSL* ssl) : fd_(fd), context_(context), ssl_(ssl) {}
    bool answer_waiting() const;

    int fd_;
    SSL_CTX* context_;
    SSL* ssl_;
};

// The status code of the first answer in `received`, or 0.
int status_of(std::string_view received);

}  // namespace server_test
