// Connections: caps per address and in all, slow clients that never finish
// their heads, pipelined requests, and stopping with connections open.
#include "connection_slots.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "server_fixture.h"
#include "tls_client.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;
using server::ConnectionSlots;

// Each 127.0.0.n counts as its own address, since IPv4 is grouped by full address, so one host can
// act as many clients.
std::string loopback_address(int n) { return "127.0.0." + std::to_string(n); }

TEST(ConnectionSlotsRule, CapsPerAddressGroup) {
    const auto t = ConnectionSlots::Clock::now();
    ConnectionSlots slots({.per_address = 2, .total = 8});
    auto a1 = slots.take("10.0.0.1", -1, t);
    auto a2 = slots.take("10.0.0.1", -1, t);
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(slots.take("10.0.0.1", -1, t)) << "a third from one address";
    auto b1 = slots.take("2001:db8::1", -1, t);
    ASSERT_TRUE(b1);
    // The first returned slot is a temporary that lives until the end of the full expression, so
    // it still holds its place when the second is tried. With b1 already in 2001:db8::/64, the
    // group reaches its cap of 2 and the second take fails.
    EXPECT_FALSE(slots.take("2001:db8::ffff:2", -1, t) && slots.take("2001:db8::3", -1, t))
        << "a /64 counts as one address";
    // Resetting the optional destroys the Slot, and destroying it gives its place back.
    a1.reset();
    EXPECT_TRUE(slots.take("10.0.0.1", -1, t)) << "a closed connection's place is free again";
}

// At the cap, which connection is closed for a new one: the table's
// connections are taken in order, a second apart, and brought to their
// phase; then one more comes.
TEST(ConnectionSlotsRule, ClosesTheOneThatHasShownLeastFromTheLargestGroup) {
    using Phase = ConnectionSlots::Phase;
    // Doing describes what a connection has done; the switch below maps each value onto the Phase
    // it ends in.
    enum class Doing { fresh, first_head, first_body, idle_after_answer, later_head, answering };
    struct Connection {
        const char* address;
        Doing doing;
    };
    struct Case {
        const char* name;
        std::vector<Connection> connections;
        // Each entry is an index into connections.
        std::vector<std::size_t> closed_in_order;  // as more come, one by one
    };
    auto many = [](const char* address, Doing doing, int count) { return std::vector<Connection>(count, {address, doing}); };
    auto join = [](std::vector<std::vector<Connection>> parts) {
        std::vector<Connection> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // In the first case, index 0 is the lone fresh connection and indexes 1–8 are the eight
    // mid-body ones from 10.0.0.1. The two newcomers close 1 and then 2 from the large group, not
    // the fresh connection at 0.
    const Case cases[] = {
        {"a group over a browser's share loses its own first, even mid-body",
         join({{{"10.0.0.9", Doing::fresh}}, many("10.0.0.1", Doing::first_body, 8)}), {1, 2}},
        {"fresh before a first request, before an idle kept-alive one",
         {{"10.0.0.1", Doing::idle_after_answer}, {"10.0.0.2", Doing::first_head}, {"10.0.0.3", Doing::fresh}},
         {2, 1, 0}},
        {"many addresses with one each lose to a kept-alive connection",
         join({{{"10.0.0.1", Doing::idle_after_answer}}, many("10.0.1.1", Doing::fresh, 1),
               many("10.0.1.2", Doing::fresh, 1), many("10.0.1.3", Doing::first_body, 1)}),
         {1, 2, 3, 0}},
        {"idle before a later request, before an answer being made",
         {{"10.0.0.1", Doing::answering}, {"10.0.0.2", Doing::later_head}, {"10.0.0.3", Doing::idle_after_answer}},
         {2, 1, 0}},
        {"groups of up to a browser's share are equal: the oldest goes",
         join({{{"10.0.0.1", Doing::fresh}}, many("10.0.0.2", Doing::fresh, 6)}), {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = ConnectionSlots::Clock::now();
        // total equals the number of connections, so the table is full once they are set up. A
        // per_address of 64 is high enough that only the total cap comes into play.
        ConnectionSlots slots({.per_address = 64, .total = c.connections.size()});
        std::vector<std::optional<ConnectionSlots::Slot>> held;
        std::vector<Phase> phases;
        for (std::size_t i = 0; i < c.connections.size(); ++i) {
            // Connection i is taken i seconds after t, so index order is age order; the last case,
            // where the oldest goes first, depends on this.
            auto at = t + std::chrono::seconds(i);
            held.push_back(slots.take(c.connections[i].address, -1, at));
            ASSERT_TRUE(held.back());
            auto& slot = *held.back();
            // Idle and later-head connections first pass through answer and then idle, so they
            // count as already answered before they reach their final phase.
            auto answered = [&] { return slot.enter(Phase::answer, at) && slot.enter(Phase::idle, at); };
            switch (c.connections[i].doing) {
            case Doing::fresh: phases.push_back(Phase::fresh); break;
            case Doing::first_head: phases.push_back(Phase::head); break;
            case Doing::first_body: phases.push_back(Phase::body); break;
            case Doing::idle_after_answer: ASSERT_TRUE(answered()); phases.push_back(Phase::idle); break;
            case Doing::later_head: ASSERT_TRUE(answered()); phases.push_back(Phase::head); break;
            case Doing::answering: phases.push_back(Phase::answer); break;
            }
            // For idle_after_answer this enters idle a second time.
            ASSERT_TRUE(slot.enter(phases.back(), at));
        }
        std::vector<std::optional<ConnectionSlots::Slot>> newcomers;
        std::vector<bool> closed(held.size(), false);
        for (std::size_t expected : c.closed_in_order) {
            // Every newcomer arrives at t+100 s, after all held connections. Each uses its own
            // 192.0.2.x address, so it shares a group with no other connection.
            auto at = t + std::chrono::seconds(100);
            newcomers.push_back(slots.take("192.0.2." + std::to_string(newcomers.size() + 1), -1, at));
            ASSERT_TRUE(newcomers.back()) << "room is always made";
            // A connection closed for room finds out at its next step; one
            // still open stays as it was.
            ASSERT_TRUE(newcomers.back()->enter(Phase::answer, at));
            // Re-entering a connection's own phase at its own time is the probe: a false result
            // means it was closed for room. A connection marked closed is not tried again.
            for (std::size_t i = 0; i < held.size(); ++i)
                if (!closed[i] && !held[i]->enter(phases[i], t + std::chrono::seconds(i))) closed[i] = true;
            std::vector<std::size_t> now_closed;
            for (std::size_t i = 0; i < held.size(); ++i)
                if (closed[i]) now_closed.push_back(i);
            EXPECT_TRUE(closed[expected]) << "expected " << expected << " closed";
            // Each newcomer closes exactly one held connection, so after k newcomers exactly k are
            // closed.
            EXPECT_EQ(now_closed.size(), newcomers.size());
        }
    }
}

// IPv4 and IPv4-mapped addresses group as the dotted address; IPv6 groups by its /64 prefix, and a
// zone suffix such as "%lo" is dropped.
TEST(ConnectionSlotsRule, GroupsIPv6By64AndIPv4ByAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"203.0.113.9", "203.0.113.9"},
        {"::ffff:203.0.113.9", "203.0.113.9"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"fe80::1%lo", "fe80::/64"},
    };
    for (auto [address, group] : cases) EXPECT_EQ(server::address_group(address), group) << address;
}

class ConnectionsTest : public ServerTest {
protected:
    // Each test in this fixture starts its own server; if starting fails, ASSERT_NO_FATAL_FAILURE
    // ends the test there.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_F(ConnectionsTest, PipelinedRequestsAreAnsweredInOrder) {
    auto client = RawTlsClient::connect(server->port());
    ASSERT_TRUE(client);
    std::string requests;
    // The ten requests go out in one write, alternating a known path (even i, expecting 200) and
    // an unknown one (odd i, expecting 404). The last asks for Connection: close, so
    // read_until_closed returns on the close rather than waiting out its 3 s.
    for (int i = 0; i < 10; ++i)
        requests += std::string("GET ") + (i % 2 ? "/api/v1/nothing" : "/api/v1/setup/status") + " HTTP/1.1\r\nHost: localhost\r\n" +
                    (i == 9 ? "Connection: close\r\n" : "") + "\r\n";
    ASSERT_TRUE(client->send(requests));
    std::string answers = client->read_until_closed(std::chrono::seconds(3));
    std::vector<int> statuses;
    // Searching again from at+1 moves past the current status line to the next one.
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
    // Up to 20 tries, 50 ms apart, which waits about a second in all.
    for (int tries = 0; tries < 20 && !again; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        again = RawTlsClient::connect(server->port(), "127.0.0.2");
    }
    EXPECT_TRUE(again) << "a closed connection's place is free again";
}

TEST_F(ConnectionsTest, SlowHeadsAndIdleConnectionsHoldNeitherMemoryNorOtherClients) {
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);
    // The baseline is read after a first request, so allocations made while serving it are already
    // counted.
    std::size_t before = server->resident_kib();
    // Only the handshake is done; nothing is ever sent on this connection.
    auto idle = RawTlsClient::connect(server->port(), "127.0.0.9");
    ASSERT_TRUE(idle);
    // A body that stops after its first bytes, below any rate.
    auto stalled = RawTlsClient::connect(server->port(), "127.0.0.8");
    ASSERT_TRUE(stalled);
    auto stalled_from = Clock::now();
    // Content-Length announces 100 bytes but only 11 are sent.
    ASSERT_TRUE(stalled->send("POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\n"
                              "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"username\""));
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
    // Twelve one-second ticks. On seconds 0, 3, 6 and 9 every slow client sends one more line, and
    // each tick an API request must be answered with 200 in under 1 s.
    for (int second = 0; second < 12; ++second) {
        if (second % 3 == 0)
            for (auto& client : slow) client->send("X-Slow: " + std::to_string(second) + "\r\n");
        auto asked = Clock::now();
        EXPECT_EQ(api->get("/api/v1/setup/status").status, 200) << "second " << second;
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << "second " << second;
        most = std::max(most, server->resident_kib());
        // Sleeping until a fixed point after started keeps the ticks a second apart even when a
        // request is slow.
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
    }
    // 10 seconds after their first byte their heads are overdue.
    for (int i = 0; i < 200; i += 40) EXPECT_EQ(status_of(slow[i]->read_until_closed(std::chrono::seconds(2))), 408) << i;
    auto read_from = Clock::now();
    // The idle connection has been open well over 5 s by now, so it should already be closed, with
    // no bytes sent and a prompt end to the read.
    EXPECT_EQ(idle->read_until_closed(std::chrono::seconds(5)), "");
    EXPECT_LT(Clock::now() - read_from, std::chrono::seconds(1)) << "an idle connection is closed after 5 s";
    // 32 * 1024 KiB allows peak memory to rise by at most 32 MiB over the baseline.
    EXPECT_LT(most, before + 32 * 1024) << "resident memory went from " << before << " KiB to " << most << " KiB";
    // Its grace and a TLS record's time at the minimum rate (2 s + 16 s).
    EXPECT_EQ(status_of(stalled->read_until_closed(std::chrono::seconds(20))), 408);
    auto stalled_for = Clock::now() - stalled_from;
    // The 408 must come between 17 and 21 s after the partial body was sent, around the expected
    // 18 s.
    EXPECT_GT(stalled_for, std::chrono::seconds(17));
    EXPECT_LT(stalled_for, std::chrono::seconds(21));
}

// The server full: 512 connections from 8 addresses (64 each, every
// address at its cap), held idle between requests (kept alive with a
// request now and then), stuck in heads that never end, or holding the
// bodies they announced. An outsider's
// connection closes one of them to get in; the holder opens another in its
// place after each, so the server stays full.
TEST_F(ConnectionsTest, HeldConnectionsDoNotLockOutsidersOut) {
    // 8 × 64 = 512 connections, each address at its per-address cap.
    constexpr int address_count = 8;
    constexpr int clients_each = 64;
    constexpr int probes = 20;
    const std::string request = "GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string head_start = "GET /api/v1/setup/status HTTP/1.1\r\n";
    const std::string body_held = "POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\n"
                                  "Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n";
    struct Held {
        const char* name;
        const std::string& sent;  // never answered, or answered and kept alive
    };
    for (Held kind : {Held{"idle", request}, Held{"slow heads", head_start}, Held{"held bodies", body_held}}) {
        // slow is told apart by comparing the address of the referenced string, so kind.sent must
        // refer to one of these three locals.
        const bool slow = &kind.sent != &request;
        SCOPED_TRACE(kind.name);
        // One thread per address. Idle connections ask again every 2 s, so
        // that none reaches the idle time however long filling takes.
        std::vector<std::vector<std::unique_ptr<RawTlsClient>>> held(address_count);
        // Sends one request on each of the address's connections and reads its answer, keeping
        // every one of them short of the idle timeout.
        auto keep_alive = [&](int a) {
            for (auto& client : held[a])
                if (client->send(request)) client->read_answer();
        };
        std::vector<std::thread> holders;
        for (int a = 0; a < address_count; ++a)
            holders.emplace_back([&, a] {
                auto asked = Clock::now();
                for (int i = 0; i < clients_each; ++i) {
                    auto client = RawTlsClient::connect(server->port(), loopback_address(2 + a));
                    // A failed connect ends this thread early; the size check after the joins then
                    // reports the shortfall.
                    if (!client) return;
                    client->send(kind.sent);
                    if (!slow) client->read_answer();
                    held[a].push_back(std::move(client));
                    if (!slow && Clock::now() - asked > std::chrono::seconds(2)) {
                        keep_alive(a);
                        asked = Clock::now();
                    }
                }
                if (!slow) keep_alive(a);
            });
        for (auto& holder : holders) holder.join();
        for (const auto& each : held) ASSERT_EQ(each.size(), std::size_t{clients_each});
        EXPECT_FALSE(RawTlsClient::connect(server->port(), loopback_address(2))) << "the server is full";

        int answered = 0;
        auto started = Clock::now();
        for (int p = 0; p < probes; ++p) {
            auto outsider = RawTlsClient::connect(server->port(), loopback_address(100 + p));
            if (outsider && outsider->send("GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n") &&
                status_of(outsider->read_until_closed(std::chrono::seconds(2))) == 200)
                ++answered;
            // The holder opens a replacement from one of its eight addresses in turn, so the
            // server is full again for the next probe; a failed replacement is simply skipped.
            if (auto again = RawTlsClient::connect(server->port(), loopback_address(2 + p % address_count))) {
                again->send(kind.sent);
                held[p % address_count].push_back(std::move(again));
            }
        }
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        std::cout << "[ figures  ] " << kind.name << ": " << answered << " of " << probes
                  << " outsider requests answered while " << address_count * clients_each << " connections were held (" << took
                  << " ms)" << std::endl;
        EXPECT_EQ(answered, probes);
    }
    EXPECT_EQ(api->get("/api/v1/setup/status").status, 200);
}

// Allowed few open files, the server takes fewer connections (it says how
// many at start) and makes room among them as at its usual cap.
TEST(ConnectionLimits, FewOpenFilesStillLetOutsidersIn) {
    TempDir data;
    std::string error;
    // prlimit runs the server with a soft and hard open-file limit of 64.
    auto server = ServerProcess::start(data.path(), {"--web-root", (data.path() / "none").string()}, error,
                                       {"prlimit", "--nofile=64:64"});
    ASSERT_TRUE(server) << error;
    std::vector<std::unique_ptr<RawTlsClient>> held;
    for (int i = 0; i < 70; ++i)
        if (auto client = RawTlsClient::connect(server->port(), loopback_address(2 + i % 7)))
            held.push_back(std::move(client));
    int answered = 0;
    for (int p = 0; p < 10; ++p) {
        auto outsider = RawTlsClient::connect(server->port());
        if (outsider &&
            outsider->send("GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n") &&
            status_of(outsider->read_until_closed(std::chrono::seconds(3))) == 200)
            ++answered;
    }
    EXPECT_EQ(answered, 10) << held.size() << " of 70 held connections got through their handshake";
}

TEST(ServerShutdown, SigtermWithConnectionsOpenExitsCleanlyEveryTime) {
    TempDir data;
    // Each of the 20 rounds starts a fresh server on the same data directory, opens 16 connections
    // and stops the server.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        auto server = ServerProcess::start(data.path(), {"--web-root", (data.path() / "none").string()}, error);
        ASSERT_TRUE(server) << error;
        std::vector<std::unique_ptr<RawTlsClient>> open;
        for (int i = 0; i < 16; ++i) {
            auto client = RawTlsClient::connect(server->port());
            ASSERT_TRUE(client);
            // Four states: idle after the handshake, a half-sent header line, a body with 100
            // bytes announced and 4 sent, and 20 pipelined requests in flight.
            switch (i % 4) {
            case 0: break;  // idle after its handshake
            case 1: client->send("GET /api/v1/setup/status HTTP/1.1\r\nX-Half: "); break;
            case 2: client->send("POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n{\"us"); break;
            case 3:
                for (int r = 0; r < 20; ++r) client->send("GET /api/v1/setup/status HTTP/1.1\r\nHost: localhost\r\n\r\n");
                break;
            }
            open.push_back(std::move(client));
        }
        // A 0–4 ms pause varies how far the server has got with these connections when it is
        // stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        auto ended = server->stop();
        // exited is true for a normal exit, in which case the exit code must be 0; otherwise code
        // holds the signal number.
        EXPECT_TRUE(ended.exited) << "ended by signal " << ended.code;
        EXPECT_EQ(ended.code, 0);
    }
}

}  // namespace
}  // namespace server_test
