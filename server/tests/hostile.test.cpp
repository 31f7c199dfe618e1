// Hostile requests, each on a connection of its own, against the real
// server: each gets its one expected answer (a smuggled second request gets
// none), the server keeps answering, and its memory stays where it was.
#include <zlib.h>

#include <iostream>

#include "server_fixture.h"
#include "tls_client.h"

namespace server_test {
namespace {

// Every POST built below goes to this target, so a body that passes every check ends as a refused
// sign-in (401), the answer the plain case expects.
constexpr const char* sign_in_path = "/api/v1/auth/session";

// The output buffer is sized by deflateBound, the most deflate can produce for this input, so one
// Z_FINISH call ends the stream; the string is then cut to total_out. Thirty-two MiB of spaces
// shrinks to a small body this way.
std::string gzip(const std::string& data) {
    z_stream z{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib one,
    // which is the form a Content-Encoding: gzip body has.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// `content` in chunks of `piece` bytes, with the last chunk.
std::string chunked(const std::string& content, std::size_t piece = 4096) {
    std::string body;
    char size[32];
    // For 5000 bytes with the default piece this gives "1000\r\n", 4096 bytes, CRLF, then
    // "388\r\n", the last 904 bytes, CRLF, then "0\r\n\r\n". Empty content gives only the last
    // chunk.
    for (std::size_t at = 0; at < content.size(); at += piece) {
        auto part = content.substr(at, piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        body += size + part + "\r\n";
    }
    return body + "0\r\n\r\n";
}

// `fields` must end each line in CRLF and carry the body's framing itself; nothing here adds any.
// Connection: close makes the server close after its answer, which is what ends read_until_closed.
std::string post(const std::string& fields, const std::string& body) {
    return std::string("POST ") + sign_in_path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" +
           fields + "Connection: close\r\n\r\n" + body;
}
// The length counts the body's bytes as given, so a gzip body is framed by its compressed size.
std::string post_length(const std::string& body, const std::string& fields = "") {
    return post(fields + "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}
std::string post_chunked(const std::string& content, const std::string& fields = "") {
    return post(fields + "Transfer-Encoding: chunked\r\n", chunked(content));
}

// Passing "" for `host` leaves out Host altogether; passing two lines sends two Host fields. No
// body framing is added.
std::string get(const std::string& line_and_fields, const std::string& host = "Host: localhost\r\n") {
    return line_and_fields + host + "Connection: close\r\n\r\n";
}
const std::string get_status = "GET /api/v1/setup/status HTTP/1.1\r\n";

// A sign-in body whose user name is arrays nested `levels` deep.
std::string deep_sign_in(int levels, bool closed = true) {
    // With levels 3 this gives {"username":[[[]]],"password":"x"}; with closed false it stops at
    // "[[[", so the JSON never ends.
    return R"({"username":)" + std::string(levels, '[') + (closed ? std::string(levels, ']') : "") +
           R"(,"password":"x"})";
}

// Each answer's status line begins with "HTTP/1.1 ", so a server that also answered a smuggled
// request shows up here as two.
std::size_t answers_in(const std::string& received) {
    std::size_t count = 0;
    for (auto at = received.find("HTTP/1.1 "); at != std::string::npos; at = received.find("HTTP/1.1 ", at + 1)) ++count;
    return count;
}

class HostileRequestsTest : public ServerTest {
protected:
    // Each test runs against a freshly started server on its own data folder.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_F(HostileRequestsTest, EachGetsItsAnswerAndNothingMore) {
    const std::string sign_in = R"({"username":"nobody","password":"wrong"})";
    // A body that is exactly at the limit once its padding is counted.
    std::string at_limit = sign_in;
    // Spaces go right after the opening brace, so the JSON stays valid. The 40-byte sign_in gets
    // 65496 spaces and the body is exactly 65536 bytes.
    at_limit.insert(1, 64 * 1024 - sign_in.size(), ' ');
    // A complete request without Connection: close. Where it rides as a body, a server that
    // misread the framing would answer it too.
    const std::string smuggled = "GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\n\r\n";

    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* error;  // part of the error text, or ""
    };
    // An empty error text matches any answer, because find of "" returns 0.
    const std::vector<Case> cases = {
        {"plain sign-in, for comparison", post_length(sign_in), 401, ""},
        {"deep JSON", post_length(deep_sign_in(32000)), 400, "nested deeper"},
        {"deep JSON, chunked", post_chunked(deep_sign_in(32000)), 400, "nested deeper"},
        {"deep JSON, unclosed, chunked", post_chunked(deep_sign_in(50000, false)), 400, "nested deeper"},
        {"deep JSON, gzip", post_length(gzip(deep_sign_in(50000)), "Content-Encoding: gzip\r\n"), 415, "Content-Encoding"},
        {"gzip of 32 MiB", post_length(gzip(std::string(32 << 20, ' ')), "Content-Encoding: gzip\r\n"), 415, ""},
        {"gzip, chunked", post_chunked(gzip(sign_in), "Content-Encoding: gzip\r\n"), 415, ""},
        {"br", post_length("\x1b\xff\xff\x0f", "Content-Encoding: br\r\n"), 415, ""},
        {"deflate on a GET", "GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\nContent-Encoding: deflate\r\n\r\n", 415, ""},
        {"identity", post_length(sign_in, "Content-Encoding: identity\r\n"), 401, ""},
        {"chunked at the limit", post_chunked(at_limit), 401, ""},
        {"chunked one byte over", post_chunked(at_limit + " "), 413, "64 KiB"},
        {"chunked far over", post_chunked(std::string(1 << 20, ' ')), 413, "64 KiB"},
        {"chunk size past any number", post("Transfer-Encoding: chunked\r\n", "fffffffffffffffffffff\r\n"), 413, ""},
        {"chunk without its CRLF", post("Transfer-Encoding: chunked\r\n", "2\r\n{}xx0\r\n\r\n"), 400, ""},
        {"chunk size not hex", post("Transfer-Encoding: chunked\r\n", "zz\r\n{}\r\n0\r\n\r\n"), 400, ""},
        {"space before the colon of Content-Length",
         post("Content-Length : " + std::to_string(smuggled.size()) + "\r\n", smuggled), 400, ""},
        {"space before the colon of Transfer-Encoding", post("Transfer-Encoding : chunked\r\n", chunked(smuggled)),
         400, ""},
        {"tab before the colon", post("Content-Length\t: " + std::to_string(smuggled.size()) + "\r\n", smuggled), 400,
         ""},
        {"folded field", post("X-Note: first\r\n second\r\nContent-Length: 2\r\n", "{}"), 400, ""},
        {"folded Content-Length", post("X-Note: a\r\n\tContent-Length: " + std::to_string(smuggled.size()) + "\r\n",
                                       smuggled),
         400, ""},
        {"field without a colon", post("Content-Length " + std::to_string(smuggled.size()) + "\r\n", smuggled), 400,
         ""},
        {"no Host", get(get_status, ""), 400, ""},
        {"two Host fields", get(get_status, "Host: localhost\r\nHost: example.com\r\n"), 400, ""},
        {"empty Host", get(get_status, "Host: \r\n"), 400, ""},
        {"Host with a path", get(get_status, "Host: localhost/x\r\n"), 400, ""},
        {"no Host in HTTP/1.0", get("GET /api/v1/setup/status HTTP/1.0\r\n", ""), 200, "setup_complete"},
        {"absolute-form target", get("GET https://localhost:1/api/v1/setup/status HTTP/1.1\r\n"), 200, "setup_complete"},
        {"absolute-form target with userinfo", get("GET https://a@localhost/api/v1/setup/status HTTP/1.1\r\n"), 400, ""},
        {"NUL in a field value", get(get_status + "X-Note: a" + std::string(1, '\0') + "b\r\n"), 400, ""},
        {"bare CR in a field value", get(get_status + "X-Note: a\rb\r\n"), 400, ""},
        {"escape in a field value", get(get_status + "X-Note: a\x1b[2Jb\r\n"), 400, ""},
        {"tab in the target", get("GET /api/v1/setup/\tstatus HTTP/1.1\r\n"), 400, ""},
        {"raw non-ASCII byte in the target", get("GET /api/v1/setup/st\xc3\xa4tus HTTP/1.1\r\n"), 400, ""},
        {"empty lines before the request line", "\r\n\r\n" + get(get_status), 200, "setup_complete"},
        {"Range on an API route", get(get_status + "Range: bytes=0-3\r\n"), 200, "setup_complete"},
        {"Range of another unit on an API route", get(get_status + "Range: items=0-3\r\n"), 200, "setup_complete"},
        {"ranges on an API error", get("GET /api/v1/company HTTP/1.1\r\nRange: bytes=0-0,2-2\r\n"), 401, "not signed in"},
    };
    // An ordinary request first, so the baseline peak already counts what a normal answer costs.
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);
    // Per the figure printed below this is VmHWM, the high-water mark, which only rises. Comparing
    // after with before therefore bounds the worst moment of every case, not just the end.
    const std::size_t peak_before = server->peak_kib();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A connection of its own for each case, so one that leaves the server mid-read cannot
        // shape the next.
        auto client = RawTlsClient::connect(server->port());
        ASSERT_TRUE(client);
        client->send(c.request);
        std::string received = client->read_until_closed(std::chrono::seconds(10));
        EXPECT_EQ(status_of(received), c.status) << received.substr(0, 300);
        EXPECT_EQ(answers_in(received), 1u) << received.substr(0, 600);
        EXPECT_NE(received.find(c.error), std::string::npos) << received.substr(0, 300);
        // Through the fixture's client, not the raw connection, after every case.
        EXPECT_EQ(api->get("/api/v1/setup/status").status, 200) << "the server still answers";
    }
    const std::size_t peak_after = server->peak_kib();
    std::cout << "[ figures  ] server peak memory (VmHWM) before the hostile requests " << peak_before
              << " KiB, after " << peak_after << " KiB" << std::endl;
    // Growth must stay under 16 MiB (16 * 1024 KiB). A server that inflated the 32 MiB gzip body
    // in memory would pass that bound.
    EXPECT_LT(peak_after, peak_before + 16 * 1024);
}

}  // namespace
}  // namespace server_test
