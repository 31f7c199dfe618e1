// Repeated failed sign-ins are refused for a while per (user name, address)
// pair, slowed per address, and queued per user name guessed at from many
// addresses: the rule's arithmetic on a fake clock, then the server over HTTPS.
#include "sign_in_throttle.h"

#include <atomic>
#include <thread>

#include "tls_client.h"

#include "server_fixture.h"

namespace server_test {
namespace {

using server::SignInThrottle;
using server::ThrottleRule;
using std::chrono::seconds;

const ThrottleRule test_rule{3, seconds(10), seconds(60)};
const SignInThrottle::Clock::time_point start_time{};

using Outcome = SignInThrottle::Outcome;

// A sign-in attempt that, when let through, turns out `outcome`; its admission.
SignInThrottle::Admission attempt(SignInThrottle& throttle, const std::string& name, const std::string& address,
                                  SignInThrottle::Clock::time_point t, Outcome outcome = Outcome::wrong) {
    auto admission = throttle.admit(name, address, t);
    if (!admission.refused && !admission.busy) throttle.finish(name, address, outcome, t);
    return admission;
}

// The refusal a wrong attempt gets, or nullopt when it is let through.
std::optional<seconds> refusal(SignInThrottle& throttle, const std::string& name, const std::string& address,
                               SignInThrottle::Clock::time_point t) {
    return attempt(throttle, name, address, t).refused;
}

TEST(SignInThrottleRule, RefusesAfterTheLimitWithADoublingDelayUpToTheWindow) {
    SignInThrottle throttle(test_rule);
    auto t = start_time;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refusal(throttle, "admin", "10.0.0.1", t), std::nullopt) << i;
    EXPECT_EQ(refusal(throttle, "admin", "10.0.0.1", t), seconds(10));
    EXPECT_EQ(refusal(throttle, "admin", "10.0.0.1", t + seconds(4)), seconds(6));

    // Each failure after a wait doubles the next wait: 20, 40, then the window.
    const seconds expected[] = {seconds(20), seconds(40), seconds(60), seconds(60)};
    seconds waited(10);
    for (auto wait : expected) {
        t += waited;
        EXPECT_EQ(refusal(throttle, "admin", "10.0.0.1", t), std::nullopt);
        EXPECT_EQ(refusal(throttle, "admin", "10.0.0.1", t), wait);
        waited = wait;
    }
}

TEST(SignInThrottleRule, RefusesPairsAndSlowsAddresses) {
    using std::chrono::milliseconds;
    struct Attempt {
        const char* name;
        const char* address;
        std::optional<seconds> refused;
        milliseconds delay;
        const char* why;
    };
    const milliseconds none{0};
    // Each table runs on a fresh throttle, in order, all at one moment.
    const std::vector<std::vector<Attempt>> tables = {
        {{"admin", "10.0.0.1", std::nullopt, none, ""},
         {"admin", "10.0.0.1", std::nullopt, none, ""},
         {"admin", "10.0.0.1", std::nullopt, none, ""},
         {"admin", "10.0.0.1", seconds(10), none, "the pair past its limit"},
         {"admin", "10.0.0.9", std::nullopt, none, "the name from another address"}},
        {{"admin", "10.0.0.1", std::nullopt, none, ""},
         {"admin", "10.0.0.2", std::nullopt, none, ""},
         {"admin", "10.0.0.3", std::nullopt, none, ""},
         {"admin", "10.0.0.4", std::nullopt, none, "the name from a fourth address"}},
        {{"root", "10.0.0.9", std::nullopt, none, ""},
         {"user", "10.0.0.9", std::nullopt, none, ""},
         {"guest", "10.0.0.9", std::nullopt, none, ""},
         {"admin", "10.0.0.9", std::nullopt, seconds(1), "names sprayed from one address: slowed, not refused"},
         {"nobody", "10.0.0.9", std::nullopt, seconds(2), "the delay doubles"},
         {"admin", "10.0.0.8", std::nullopt, none, "not another address"}},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SignInThrottle throttle(test_rule);
        for (const Attempt& a : tables[t]) {
            auto admission = attempt(throttle, a.name, a.address, start_time);
            EXPECT_EQ(admission.refused, a.refused) << "table " << t << ": " << a.why;
            EXPECT_EQ(admission.delay, a.delay) << "table " << t << ": " << a.why;
        }
    }
    // Up to the longest delay, however many fail.
    SignInThrottle throttle(test_rule);
    for (int i = 0; i < 20; ++i) attempt(throttle, "name" + std::to_string(i), "10.0.0.7", start_time);
    EXPECT_EQ(attempt(throttle, "admin", "10.0.0.7", start_time).delay, server::longest_address_delay);
}

TEST(SignInThrottleRule, ANameGuessedFromManyAddressesIsQueued) {
    SignInThrottle throttle(test_rule);
    const int name_limit = test_rule.failure_limit * server::name_failure_factor;
    int address = 0;
    auto fresh = [&] { return "10.1.0." + std::to_string(++address); };
    // The owner signed in from one address before the guessing began.
    attempt(throttle, "admin", "10.9.9.9", start_time, Outcome::right);
    for (int i = 0; i < name_limit; ++i) {
        auto admission = attempt(throttle, "admin", fresh(), start_time);
        EXPECT_FALSE(admission.refused) << i;
        EXPECT_EQ(admission.delay, SignInThrottle::Clock::duration::zero()) << i;
    }
    // Past the name's limit, attempts from any address go one at a time.
    const int queue = static_cast<int>(server::longest_name_queue / server::name_attempt_spacing);
    for (int i = 0; i < queue; ++i) {
        auto admission = attempt(throttle, "admin", fresh(), start_time);
        EXPECT_FALSE(admission.refused) << i;
        EXPECT_EQ(admission.delay, server::name_attempt_spacing * (i + 1)) << i;
    }
    EXPECT_EQ(attempt(throttle, "admin", fresh(), start_time).refused, server::longest_name_queue) << "a full queue refuses";
    auto owner = attempt(throttle, "admin", "10.9.9.9", start_time, Outcome::right);
    EXPECT_FALSE(owner.refused) << "the owner's known address skips the queue";
    EXPECT_TRUE(owner.known) << "and hashes in its own lane";
    EXPECT_EQ(owner.delay, SignInThrottle::Clock::duration::zero());
    EXPECT_EQ(attempt(throttle, "other", "10.1.0.1", start_time).delay, SignInThrottle::Clock::duration::zero())
        << "other names are not slowed";
    // A second later the queue has moved on by one.
    auto later = attempt(throttle, "admin", fresh(), start_time + seconds(1));
    EXPECT_FALSE(later.refused);
    EXPECT_EQ(later.delay, server::longest_name_queue);
    // Once the window has passed, the name's count starts again.
    EXPECT_EQ(attempt(throttle, "admin", fresh(), start_time + seconds(62)).delay, SignInThrottle::Clock::duration::zero());
}

TEST(SignInThrottleRule, ParallelAttemptsWaitForTheirPairsAllowance) {
    // 16 at once from one pair: as many as the limit are checked, the rest
    // wait (busy, not refused). Wrong ones then refuse the pair; right ones
    // let the waiting in, so that nothing is refused for being parallel.
    for (Outcome outcome : {Outcome::wrong, Outcome::right}) {
        SCOPED_TRACE(outcome == Outcome::wrong ? "wrong passwords" : "right passwords");
        SignInThrottle throttle(test_rule);
        std::atomic<int> admitted = 0;
        std::atomic<int> busy = 0;
        std::vector<std::thread> guessers;
        for (int i = 0; i < 16; ++i)
            guessers.emplace_back([&] {
                auto admission = throttle.admit("admin", "10.0.0.1", start_time);
                admitted += !admission.refused && !admission.busy;
                busy += admission.busy;
            });
        for (auto& guesser : guessers) guesser.join();
        EXPECT_EQ(admitted, test_rule.failure_limit);
        EXPECT_EQ(busy, 16 - test_rule.failure_limit);
        for (int i = 0; i < admitted; ++i) throttle.finish("admin", "10.0.0.1", outcome, start_time);
        auto next = throttle.admit("admin", "10.0.0.1", start_time);
        EXPECT_EQ(next.refused.has_value(), outcome == Outcome::wrong);
        EXPECT_FALSE(next.busy);
    }
    // An attempt that ran out of time counts for nothing.
    SignInThrottle throttle(test_rule);
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(throttle.admit("admin", "10.0.0.1", start_time).busy) << i;
        throttle.finish("admin", "10.0.0.1", Outcome::unchecked, start_time);
    }
}

TEST(SignInThrottleRule, SuccessClearsPairAndAddressAndOldFailuresExpire) {
    SignInThrottle throttle(test_rule);
    for (int i = 0; i < 2; ++i) attempt(throttle, "admin", "a", start_time);
    for (int i = 0; i < 2; ++i) attempt(throttle, "guess", "b", start_time);
    attempt(throttle, "admin", "b", start_time);
    attempt(throttle, "admin", "b", start_time, Outcome::right);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refusal(throttle, "admin", "b", start_time), std::nullopt) << i;
    EXPECT_EQ(attempt(throttle, "other", "b", start_time).delay, server::first_address_delay)
        << "the address counts again from the success";
    EXPECT_EQ(refusal(throttle, "admin", "a", start_time), std::nullopt) << "another pair keeps its own count";
    EXPECT_EQ(refusal(throttle, "admin", "a", start_time), seconds(10));

    // Failures further apart than the window start a new count.
    SignInThrottle spread(test_rule);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(refusal(spread, "admin", "a", start_time + i * seconds(61)), std::nullopt) << i;
}

class SignInThrottleTest : public ServerTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_server(
            {"--signin-failure-limit", "3", "--signin-delay", "1", "--signin-window", "60"}));
        ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
    }

    static void wait_as_told(const Answer& refused) {
        std::this_thread::sleep_for(seconds(std::stoi(refused.header("Retry-After"))) + std::chrono::milliseconds(100));
    }
};

TEST_F(SignInThrottleTest, WrongPasswordsForOneNameAreSlowedDown) {
    for (int i = 0; i < 3; ++i) expect_json_error(api->sign_in("admin", "wrong " + std::to_string(i)), 401);
    auto refused = api->sign_in("admin", "secret password");
    expect_json_error(refused, 429);
    EXPECT_EQ(refused.header("Retry-After"), "1");
    EXPECT_EQ(refused.header("Set-Cookie"), "");

    wait_as_told(refused);
    expect_json_error(api->sign_in("admin", "wrong again"), 401);
    auto longer = api->sign_in("admin", "secret password");
    expect_json_error(longer, 429);
    // The wait doubles to 2 s from the wrong attempt's answer.
    EXPECT_EQ(longer.header("Retry-After"), "2");

    wait_as_told(longer);
    EXPECT_EQ(api->sign_in("admin", "secret password").status, 200);
    expect_json_error(api->sign_in("admin", "wrong after success"), 401);
}

TEST_F(SignInThrottleTest, ManyNamesFromOneAddressSlowButDoNotLockTheOwnerOut) {
    for (const char* name : {"root", "administrator", "user"}) expect_json_error(api->sign_in(name, "guess"), 401);
    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(api->sign_in("admin", "secret password").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, server::first_address_delay) << "after the address's delay";
}

// A sign-in sent from `source`, a loopback address of the test's choosing;
// the answer's status.
int sign_in_from(int port, const std::string& source, const std::string& name, const std::string& password) {
    auto client = RawTlsClient::connect(port, source);
    if (!client) return 0;
    std::string body = json{{"username", name}, {"password", password}}.dump();
    client->send("POST /api/v1/auth/session HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    return status_of(client->read_until_closed(std::chrono::seconds(30)));
}

TEST_F(SignInThrottleTest, FailuresFromOneAddressDoNotLockTheOwnerOut) {
    const int port = server->port();
    const int expected[] = {401, 401, 401, 429, 429};
    for (int status : expected) EXPECT_EQ(sign_in_from(port, "127.0.0.2", "admin", "wrong"), status);
    EXPECT_EQ(sign_in_from(port, "127.0.0.2", "admin", "secret password"), 429) << "the guessing address waits";
    EXPECT_EQ(sign_in_from(port, "127.0.0.3", "admin", "secret password"), 200) << "the owner's address does not";
}

TEST_F(SignInThrottleTest, GuessesFromManyAddressesForOneNameAreQueued) {
    // The rule here allows 3 failures per pair, so the name is queued past 30.
    const int port = server->port();
    ASSERT_EQ(sign_in_from(port, "127.0.3.1", "admin", "secret password"), 200) << "the owner's usual address";
    constexpr int guesser_count = 4;
    constexpr int guesses_each = 10;
    constexpr int queued_guesses = guesser_count * guesses_each - 30;
    std::vector<std::vector<int>> statuses(guesser_count);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> guessers;
    for (int g = 0; g < guesser_count; ++g)
        guessers.emplace_back([&, g] {
            for (int i = 0; i < guesses_each; ++i) {
                std::string address = "127.0.1." + std::to_string(1 + g * guesses_each + i);
                statuses[g].push_back(sign_in_from(port, address, "admin", "guess " + std::to_string(i)));
            }
        });
    for (auto& guesser : guessers) guesser.join();
    for (const auto& each : statuses)
        for (int status : each) EXPECT_EQ(status, 401) << "each address guessed once: none is refused";
    // Failures count when their answer is known: the guesses already under
    // way when the 30th is counted (one per other guesser at most) went
    // unqueued.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              server::name_attempt_spacing * (queued_guesses - (guesser_count - 1)))
        << "the guesses past the name's 30th failure went one at a time, though sent " << guesser_count << " at once";

    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(sign_in_from(port, "127.0.3.1", "admin", "secret password"), 200) << "from the usual address";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, server::name_attempt_spacing) << "without waiting";
    asked = std::chrono::steady_clock::now();
    EXPECT_EQ(sign_in_from(port, "127.0.2.1", "admin", "secret password"), 200) << "from a new address";
    EXPECT_GE(std::chrono::steady_clock::now() - asked, server::name_attempt_spacing) << "after its turn";
}

}  // namespace
}  // namespace server_test
