// Request heads are checked while they arrive: the rule on its own, then the
// server answering oversized heads at once without holding them.
#include "request_head.h"

#include <thread>

#include "chunked_body.h"

#include "server_fixture.h"
#include "tls_client.h"

namespace server_test {
namespace {

using server::BodyFraming;
using server::HeadScan;

// fields(2) gives "X-F0: v\r\nX-F1: v\r\n". The names are all different, so no case trips a
// duplicate rule.
std::string fields(std::size_t count, std::size_t value_length = 1) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "X-F" + std::to_string(i) + ": " + std::string(value_length, 'v') + "\r\n";
    return text;
}

TEST(RequestHeadRule, ScansCompleteIncompleteAndRefusedHeads) {
    const std::string line = "GET / HTTP/1.1\r\n";
    struct Case {
        const char* name;
        std::string received;
        HeadScan::State state;
        int status;
    };
    // One byte past "GET /" already exceeds the limit, with no CRLF sent yet.
    const std::string long_target(server::max_request_line, 'a');
    // "line at the limit" is 5 + (max - 16) + 11 bytes for " HTTP/1.1\r\n", exactly
    // max_request_line including its CRLF; one more 'a' gives 414. Counts past 100 fields and
    // oversized fields are refused before the blank line arrives.
    const Case cases[] = {
        {"nothing yet", "", HeadScan::State::incomplete, 0},
        {"part of the line", "GET /ind", HeadScan::State::incomplete, 0},
        {"line without blank line", line + "Host: a\r\n", HeadScan::State::incomplete, 0},
        {"complete", line + "Host: a\r\n\r\n", HeadScan::State::complete, 0},
        {"complete, body follows", line + "Content-Length: 2\r\n\r\n{}", HeadScan::State::complete, 0},
        {"line at the limit", "GET /" + std::string(server::max_request_line - 16, 'a') + " HTTP/1.1\r\n\r\n",
         HeadScan::State::complete, 0},
        {"line one byte over", "GET /" + std::string(server::max_request_line - 15, 'a') + " HTTP/1.1\r\n\r\n",
         HeadScan::State::refused, 414},
        {"unfinished line over the limit", "GET /" + long_target, HeadScan::State::refused, 414},
        {"100 fields", line + fields(100) + "\r\n", HeadScan::State::complete, 0},
        {"101 fields", line + fields(101) + "\r\n", HeadScan::State::refused, 431},
        {"101 fields, still arriving", line + fields(101), HeadScan::State::refused, 431},
        {"section over the limit", line + fields(20, 1000), HeadScan::State::refused, 431},
        {"one field over its limit", line + "X-Big: " + std::string(server::max_header_field, 'v'),
         HeadScan::State::refused, 431},
        {"bare line feed", "GET / HTTP/1.1\nHost: a\n\n", HeadScan::State::refused, 400},
        {"bare line feed in a field", line + "Host: a\n\r\n", HeadScan::State::refused, 400},
        {"field names of every token character", line + "A1!#$%&'*+-.^_`|~: v\r\n\r\n", HeadScan::State::complete, 0},
        {"space before the colon", line + "Content-Length : 2\r\n\r\n", HeadScan::State::refused, 400},
        {"tab before the colon", line + "Host\t: a\r\n\r\n", HeadScan::State::refused, 400},
        {"folded line", line + "X-A: 1\r\n 2\r\n\r\n", HeadScan::State::refused, 400},
        {"folded line, head unfinished", line + "X-A: 1\r\n\t2\r\n", HeadScan::State::refused, 400},
        {"line without a colon", line + "Host a\r\n\r\n", HeadScan::State::refused, 400},
        {"empty field name", line + ": a\r\n\r\n", HeadScan::State::refused, 400},
        {"empty lines before the line", "\r\n\r\n" + line + "\r\n", HeadScan::State::complete, 0},
        {"only empty lines so far", "\r\n\r\n", HeadScan::State::incomplete, 0},
        {"a bare line feed before the line", "\n" + line + "\r\n", HeadScan::State::refused, 400},
        {"tab and non-ASCII in a value", line + "X-A: caf\xc3\xa9\tau lait\r\n\r\n", HeadScan::State::complete, 0},
        {"NUL in a value", line + "X-A: a" + std::string(1, '\0') + "\r\n\r\n", HeadScan::State::refused, 400},
        {"bare CR in a value", line + "X-A: a\rb\r\n\r\n", HeadScan::State::refused, 400},
        {"DEL in a value", line + "X-A: a\x7f\r\n\r\n", HeadScan::State::refused, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadScan scan = server::scan_head(c.received);
        EXPECT_EQ(scan.state, c.state);
        EXPECT_EQ(scan.status, c.status);
        // For a complete head, `size` runs through the blank line and excludes any body ("{}" in
        // one case), and `start` skips leading empty lines.
        if (c.state == HeadScan::State::complete) {
            EXPECT_EQ(c.received.substr(scan.size - 4, 4), "\r\n\r\n");
            EXPECT_EQ(c.received.substr(scan.start, 4), "GET ") << "the request line starts after the empty lines";
        }
    }
}

TEST(RequestHeadRule, ChecksTheRequestLineAndHost) {
    struct Case {
        const char* name;
        std::string head;  // without its blank line
        int status;
        std::string origin_line;
    };
    const std::string host = "Host: localhost:8443\r\n";
    const Case cases[] = {
        {"origin form", "GET /a?b HTTP/1.1\r\n" + host, 0, ""},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n", 0, ""},
        {"asterisk form", "OPTIONS * HTTP/1.1\r\n" + host, 0, ""},
        {"Host of an IPv6 address", "GET / HTTP/1.1\r\nhost: [::1]:8443\r\n", 0, ""},
        {"no Host", "GET / HTTP/1.1\r\n", 400, ""},
        {"two Host fields", "GET / HTTP/1.1\r\n" + host + host, 400, ""},
        {"two Host fields in HTTP/1.0", "GET / HTTP/1.0\r\n" + host + host, 400, ""},
        {"empty Host", "GET / HTTP/1.1\r\nHost:\r\n", 400, ""},
        {"Host with a space", "GET / HTTP/1.1\r\nHost: local host\r\n", 400, ""},
        {"Host with a bad port", "GET / HTTP/1.1\r\nHost: localhost:https\r\n", 400, ""},
        {"absolute form", "GET https://localhost:8443/api/v1/setup/status?x=1 HTTP/1.1\r\n" + host, 0,
         "GET /api/v1/setup/status?x=1 HTTP/1.1\r\n"},
        {"absolute form without a path", "GET HTTPS://localhost HTTP/1.1\r\n" + host, 0, "GET / HTTP/1.1\r\n"},
        {"absolute form, query only", "GET http://localhost?q HTTP/1.1\r\n" + host, 0, "GET /?q HTTP/1.1\r\n"},
        {"absolute form of another scheme", "GET ftp://localhost/ HTTP/1.1\r\n" + host, 400, ""},
        {"absolute form with user info", "GET https://user@localhost/ HTTP/1.1\r\n" + host, 400, ""},
        {"authority form", "CONNECT localhost:8443 HTTP/1.1\r\n" + host, 400, ""},
        {"tab in the target", "GET /a\tb HTTP/1.1\r\n" + host, 400, ""},
        {"raw non-ASCII in the target", "GET /caf\xc3\xa9 HTTP/1.1\r\n" + host, 400, ""},
        {"two spaces", "GET  / HTTP/1.1\r\n" + host, 400, ""},
        {"bare CR in the line", "GET /\r HTTP/1.1\r\n" + host, 400, ""},
        {"no version", "GET /\r\n" + host, 400, ""},
        {"another version", "GET / HTTP/2.0\r\n" + host, 400, ""},
        {"method not a token", "G(T / HTTP/1.1\r\n" + host, 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = server::check_request_line(c.head + "\r\n");
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.origin_line, c.origin_line);
    }
}

// A Range field is dropped when its unit is not bytes, its ranges do not parse, or a range ends
// before it starts (5-1). The field name matches regardless of case. Everything else in the head,
// including the field after it, is left as it was.
TEST(RequestHeadRule, DropsRangesTheRouterCannotRead) {
    const std::string line = "GET /a HTTP/1.1\r\nHost: a\r\n";
    const std::pair<std::string, bool> cases[] = {
        {"Range: bytes=0-3\r\n", true},  {"range: bytes=0-0, 5-\r\n", true}, {"Range: bytes=-5\r\n", true},
        {"Range: items=0-3\r\n", false}, {"Range: bytes=abc\r\n", false},    {"Range: bytes=5-1\r\n", false},
    };
    for (const auto& [field, kept] : cases) {
        SCOPED_TRACE(field);
        std::string head = line + field + "X-After: 1\r\n\r\n";
        EXPECT_EQ(server::without_unreadable_ranges(head), kept ? head : line + "X-After: 1\r\n\r\n");
    }
}

TEST(RequestHeadRule, FramesBodiesAndRefusesAmbiguousOnes) {
    const std::string line = "POST /api/v1/auth/session HTTP/1.1\r\n";
    struct Case {
        const char* name;
        std::string headers;
        BodyFraming::Kind kind;
        std::size_t length;
        int status;
    };
    const Case cases[] = {
        {"no body", "Host: a\r\n", BodyFraming::Kind::none, 0, 0},
        {"length", "content-length: 12\r\n", BodyFraming::Kind::length, 12, 0},
        {"length with spaces", "Content-Length:  7 \r\n", BodyFraming::Kind::length, 7, 0},
        {"length at the limit", "Content-Length: 65536\r\n", BodyFraming::Kind::length, 65536, 0},
        {"length over the limit", "Content-Length: 65537\r\n", BodyFraming::Kind::none, 0, 413},
        {"length past any number", "Content-Length: 99999999999999999999999\r\n", BodyFraming::Kind::none, 0, 413},
        {"negative length", "Content-Length: -1\r\n", BodyFraming::Kind::none, 0, 400},
        {"length with junk", "Content-Length: 12abc\r\n", BodyFraming::Kind::none, 0, 400},
        {"two lengths", "Content-Length: 1\r\nContent-Length: 1\r\n", BodyFraming::Kind::none, 0, 400},
        {"chunked", "Transfer-Encoding: Chunked\r\n", BodyFraming::Kind::chunked, 0, 0},
        {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", BodyFraming::Kind::none, 0, 400},
        {"unknown coding", "Transfer-Encoding: gzip, chunked\r\n", BodyFraming::Kind::none, 0, 501},
        {"compressed body", "Content-Encoding: gzip\r\nContent-Length: 3\r\n", BodyFraming::Kind::none, 0, 415},
        {"compressed, no body", "Content-Encoding: br\r\n", BodyFraming::Kind::none, 0, 415},
        {"identity coding", "Content-Encoding: Identity\r\nContent-Length: 3\r\n", BodyFraming::Kind::length, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is 65536 here: 65536 is framed, 65537 or a number too large for any integer
        // gives 413. Any refusal leaves kind none and length 0. Both framings together, or two
        // lengths even when equal, are refused as ambiguous.
        BodyFraming framing = server::body_framing(line + c.headers + "\r\n", 64 * 1024);
        EXPECT_EQ(framing.kind, c.kind);
        EXPECT_EQ(framing.length, c.length);
        EXPECT_EQ(framing.status, c.status);
    }
}

// The limit of 10 bounds decoded content. On completion `size` counts every byte up to the end of
// the body, trailers included, and leaves what follows, such as the "GET" in two cases,
// unconsumed.
TEST(ChunkedBodyRule, DecodesWithinTheLimitsAndRefusesTheRest) {
    using server::ChunkedScan;
    using State = ChunkedScan::State;
    const std::size_t limit = 10;
    // The extension alone is max_chunked_framing bytes, so the size line, CRLFs and last chunk
    // push framing past its allowance.
    const std::string lots_of_framing = std::string("1;") + std::string(server::max_chunked_framing, 'e') + "\r\nx\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        std::string received;
        State state;
        std::string content;
        std::size_t size;
        int status;
    };
    // "two chunks" consumes 7 + 8 + 10 + 5 = 30 bytes for 10 bytes of content. "A" is 10 bytes
    // after 2 already taken, 12 > 10, so 413; "b" is 11 and is refused from its size line alone.
    // Content and size stay empty and 0 unless complete.
    const Case cases[] = {
        {"nothing yet", "", State::incomplete, "", 0, 0},
        {"size only", "5\r\n", State::incomplete, "", 0, 0},
        {"data unfinished", "5\r\nab", State::incomplete, "", 0, 0},
        {"no last chunk yet", "2\r\nab\r\n", State::incomplete, "", 0, 0},
        {"no blank line yet", "2\r\nab\r\n0\r\n", State::incomplete, "", 0, 0},
        {"empty body", "0\r\n\r\n", State::complete, "", 5, 0},
        {"a second chunk over the limit", "2\r\nab\r\nA;x=y\r\n0123456789\r\n0\r\n\r\nGET", State::refused, "", 0,
         413},
        {"two chunks within the limit", "2\r\nab\r\n8 ;x=y\r\n01234567\r\n0\r\n\r\nGET", State::complete, "ab01234567",
         30, 0},
        {"trailers", "1\r\na\r\n0\r\nX-T: 1\r\n\r\n", State::complete, "a", 19, 0},
        {"content one over, known from the size", "b\r\n", State::refused, "", 0, 413},
        {"size past any number", "100000000000000000000\r\n", State::refused, "", 0, 413},
        {"size not hex", "g\r\n", State::refused, "", 0, 400},
        {"size with junk", "2x\r\nab\r\n", State::refused, "", 0, 400},
        {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", State::refused, "", 0, 400},
        {"bare line feed", "2\nab\n0\n\n", State::refused, "", 0, 400},
        {"framing over its allowance", lots_of_framing, State::refused, "", 0, 400},
        {"unfinished line past both limits", std::string(limit + server::max_chunked_framing + 1, '1'), State::refused,
         "", 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedScan scan = server::scan_chunked(c.received, limit);
        EXPECT_EQ(scan.state, c.state);
        EXPECT_EQ(scan.status, c.status);
        EXPECT_EQ(scan.content, c.content);
        EXPECT_EQ(scan.size, c.size);
    }
    // Seventeen bytes are 0x11; empty content gives only the last chunk.
    EXPECT_EQ(server::as_one_chunk("abcdefghijklmnopq"), "11\r\nabcdefghijklmnopq\r\n0\r\n\r\n");
    EXPECT_EQ(server::as_one_chunk(""), "0\r\n\r\n");
}

class RequestHeadLimitsTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }

    // Sends `start`, then `repeated` `times` over, and reads the answer.
    std::string exchange(const std::string& start, const std::string& repeated = "", std::size_t times = 0) {
        // A new connection per exchange, so one refusal cannot affect the next.
        auto client = RawTlsClient::connect(server->port());
        if (!client) return "no connection";
        // A refused connection or a failed send yields a fixed text with no HTTP answer in it, so
        // the status check that follows fails and shows that text.
        if (!client->send(start) || !client->send_repeated(repeated, times)) return "closed without an answer";
        return client->read_until_closed();
    }
};

TEST_F(RequestHeadLimitsTest, OversizedHeadsGetTheirStatusAndTheConnectionCloses) {
    struct Case {
        const char* name;
        std::string start;
        std::string repeated;
        std::size_t times;
        int status;
    };
    // Each case with repeats sends up to 1 MiB (1024 × 1024 bytes). The 1 MiB Content-Length is
    // refused from the head alone.
    const Case cases[] = {
        {"long request line", "GET /", std::string(1024, 'a'), 1024, 414},
        {"large header section", "GET / HTTP/1.1\r\n", "X-Fill: " + std::string(1000, 'f') + "\r\n", 1024, 431},
        {"one huge field", "GET / HTTP/1.1\r\nX-Huge: ", std::string(1024, 'h'), 1024, 431},
        {"too many fields", "GET / HTTP/1.1\r\n" + fields(101) + "\r\n", "", 0, 431},
        {"body over the limit", "POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1048576\r\n\r\n",
         std::string(1024, 'b'), 1024, 413},
        {"malformed line", "GET / HTTP/1.1\nHost: a\n\n", "", 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = exchange(c.start, c.repeated, c.times);
        EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
        // The JSON error object starts right after the blank line.
        EXPECT_NE(answer.find("\r\n\r\n{\"error\":\""), std::string::npos) << "a short JSON error";
    }
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200) << "the server still answers";
}

TEST_F(RequestHeadLimitsTest, ManyHugeHeadsAtOnceLeaveMemoryAlone) {
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);
    std::size_t before = server->resident_kib();
    ASSERT_GT(before, 0u);
    // Four clients, each sending 16 MiB of header lines and 16 MiB of request line.
    std::vector<int> statuses(8);
    std::vector<std::thread> clients;
    // Even threads send lines of 8 + 1014 + 2 = 1024 bytes, 16384 times, so 16 MiB of header
    // section. Odd threads send 16 MiB of request target. That is 128 MiB across all eight.
    for (std::size_t i = 0; i < statuses.size(); ++i)
        clients.emplace_back([&, i] {
            bool header = i % 2 == 0;
            statuses[i] = status_of(exchange(header ? "GET / HTTP/1.1\r\n" : "GET /",
                                             header ? "X-Fill: " + std::string(1014, 'f') + "\r\n" : std::string(1024, 'a'),
                                             16 * 1024));
        });
    for (auto& client : clients) client.join();
    // Even threads expect 431 (header section), odd ones 414 (request line).
    for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], i % 2 == 0 ? 431 : 414) << i;
    std::size_t after = server->resident_kib();
    // Resident memory must grow by under 4 MiB while 128 MiB arrive, so the server cannot be
    // holding the heads it refuses.
    EXPECT_LT(after, before + 4 * 1024) << "resident memory went from " << before << " KiB to " << after << " KiB";
}

TEST_F(RequestHeadLimitsTest, PostWithoutLengthHasAnEmptyBody) {
    // Nothing says how long its body is, so it has none; the connection
    // goes on with the next request.
    auto client = RawTlsClient::connect(server->port());
    ASSERT_TRUE(client);
    // Both requests go in one send. With no length or chunked framing the POST's body is empty,
    // and the next bytes are read as a new request.
    ASSERT_TRUE(client->send("POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n\r\n"
                             "GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    std::string answers = client->read_until_closed();
    // The empty body is refused as a sign-in, which is the first answer.
    EXPECT_EQ(status_of(answers), 400) << answers;
    // Searching from 1 skips the first status line. A 200 after it shows the GET was served as a
    // request of its own.
    auto second = answers.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << answers;
    EXPECT_EQ(status_of(std::string_view(answers).substr(second)), 200) << answers;
}

}  // namespace
}  // namespace server_test
