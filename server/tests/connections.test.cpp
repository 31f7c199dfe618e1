// Connections: caps per address and in all, slow clients that never finish
// their heads, pipelined requests, and stopping with connections open.
#include "connection_slots.h"

#include <chrono>
#include <thread>

#include "server_fixture.h"
#include "tls_client.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;
using server::ConnectionSlots;

std::string loopback_address(int n) { return "127.0.0." + std::to_string(n); }

TEST(ConnectionSlotsRule, CapsPerAddressAndInAllAndGivesPlacesBack) {
    ConnectionSlots slots({.per_address = 2, .total = 3});
    auto a1 = slots.take("a");
    auto a2 = slots.take("a");
    EXPECT_TRUE(a1 && a2);
    EXPECT_FALSE(slots.take("a")) << "a third from one address";
    auto b1 = slots.take("b");
    EXPECT_TRUE(b1);
    EXPECT_FALSE(slots.take("c")) << "a fourth in all";

    a1.reset();
    auto c1 = slots.take("c");
    EXPECT_TRUE(c1) << "a closed connection's place is free again";
    EXPECT_FALSE(slots.take("a"));
    b1.reset();
    EXPECT_TRUE(slots.take("a")) << "a's own count went down with a1";
}

class ConnectionsTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_F(ConnectionsTest, PipelinedRequestsAreAnsweredInOrder) {
    auto client = RawTlsClient::connect(server->port());
    ASSERT_TRUE(client);
    std::string requests;
    for (int i = 0; i < 10; ++i)
        requests += std::string("GET ") + (i % 2 ? "/api/v1/nothing" : "/api/v1/setup/status") + " HTTP/1.1\r\n" +
                    (i == 9 ? "Connection: close\r\n" : "") + "\r\n";
    ASSERT_TRUE(client->send(requests));
    std::string answers = client->read_until_closed(std::chrono::seconds(3));
    std::vector<int> statuses;
    for (auto at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1))
        statuses.push_back(status_of(std::string_view(answers).substr(at)));
    ASSERT_EQ(statuses.size(), 10u) << answers;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(statuses[i], i % 2 ? 404 : 200) << i;
}

TEST_F(ConnectionsTest, OneAddressPastItsCapIsRefusedAtOnceOthersAreNot) {
    std::vector<std::unique_ptr<RawTlsClient>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(RawTlsClient::connect(server->port(), "127.0.0.2"));
        ASSERT_TRUE(held.back()) << i;
    }
    auto started = Clock::now();
    EXPECT_FALSE(RawTlsClient::connect(server->port(), "127.0.0.2")) << "the 65th from one address";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << "refused at once, not left hanging";
    EXPECT_TRUE(RawTlsClient::connect(server->port(), "127.0.0.3"));
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);

    held.pop_back();
    // The server sees the close when it next reads; give it that moment.
    std::unique_ptr<RawTlsClient> again;
    for (int tries = 0; tries < 20 && !again; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        again = RawTlsClient::connect(server->port(), "127.0.0.2");
    }
    EXPECT_TRUE(again) << "a closed connection's place is free again";
}

TEST_F(ConnectionsTest, SlowHeadsAndIdleConnectionsHoldNeitherMemoryNorOtherClients) {
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);
    std::size_t before = server->resident_kib();
    auto idle = RawTlsClient::connect(server->port(), "127.0.0.9");
    ASSERT_TRUE(idle);
    // 200 clients from 50 addresses, each sending one header line every
    // 3 seconds and never the blank line.
    std::vector<std::unique_ptr<RawTlsClient>> slow;
    auto last_lines = Clock::now();
    for (int i = 0; i < 200; ++i) {
        slow.push_back(RawTlsClient::connect(server->port(), loopback_address(10 + i % 50)));
        ASSERT_TRUE(slow.back()) << i;
        ASSERT_TRUE(slow.back()->send("GET /api/v1/setup/status HTTP/1.1\r\n"));
        // Connecting them all takes a while; those connected keep sending.
        if (Clock::now() - last_lines > std::chrono::seconds(2)) {
            for (auto& client : slow) client->send("X-Connecting: " + std::to_string(i) + "\r\n");
            last_lines = Clock::now();
        }
    }
    std::size_t most = 0;
    auto started = Clock::now();
    for (int second = 0; second < 12; ++second) {
        if (second % 3 == 0)
            for (auto& client : slow) client->send("X-Slow: " + std::to_string(second) + "\r\n");
        auto asked = Clock::now();
        EXPECT_EQ(api->get("/api/v1/setup/status").status, 200) << "second " << second;
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << "second " << second;
        most = std::max(most, server->resident_kib());
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    }
    // 10 seconds after their first byte their heads are overdue.
    for (int i = 0; i < 200; i += 40) EXPECT_EQ(status_of(slow[i]->read_until_closed(std::chrono::seconds(2))), 408) << i;
    auto read_from = Clock::now();
    EXPECT_EQ(idle->read_until_closed(std::chrono::seconds(5)), "");
    EXPECT_LT(Clock::now() - read_from, std::chrono::seconds(1)) << "an idle connection is closed after 5 s";
    EXPECT_LT(most, before + 32 * 1024) << "resident memory went from " << before << " KiB to " << most << " KiB";
}

TEST(ServerShutdown, SigtermWithConnectionsOpenExitsCleanlyEveryTime) {
    TempDir data;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        auto server = ServerProcess::start(data.path(), {"--web-root", (data.path() / "none").string()}, error);
        ASSERT_TRUE(server) << error;
        std::vector<std::unique_ptr<RawTlsClient>> open;
        for (int i = 0; i < 16; ++i) {
            auto client = RawTlsClient::connect(server->port());
            ASSERT_TRUE(client);
            switch (i % 4) {
            case 0: break;  // idle after its handshake
            case 1: client->send("GET /api/v1/setup/status HTTP/1.1\r\nX-Half: "); break;
            case 2: client->send("POST /api/v1/auth/session HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"us"); break;
            case 3:
                for (int r = 0; r < 20; ++r) client->send("GET /api/v1/setup/status HTTP/1.1\r\n\r\n");
                break;
            }
            open.push_back(std::move(client));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        auto ended = server->stop();
        EXPECT_TRUE(ended.exited) << "ended by signal " << ended.code;
        EXPECT_EQ(ended.code, 0);
    }
}

}  // namespace
}  // namespace server_test
