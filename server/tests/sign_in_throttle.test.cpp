// Repeated failed sign-ins are refused for a while, per (user name, address)
// pair and per address, and a user name guessed at from many addresses is
// slowed: the rule's arithmetic on a fake clock, then the server over HTTPS.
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

const ThrottleRule kRule{3, seconds(10), seconds(60)};
const SignInThrottle::Clock::time_point kStart{};

// The refusal an attempt gets, or nullopt when it is let through.
std::optional<seconds> refusal(SignInThrottle& throttle, const std::string& name, const std::string& address,
                               SignInThrottle::Clock::time_point t) {
    return throttle.admit(name, address, t).refused;
}

TEST(SignInThrottleRule, RefusesAfterTheLimitWithADoublingDelayUpToTheWindow) {
    SignInThrottle throttle(kRule);
    auto t = kStart;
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

TEST(SignInThrottleRule, CountsPairsAndAddressesNotNamesAlone) {
    struct Attempt {
        const char* name;
        const char* address;
        std::optional<seconds> refused;
        const char* why;
    };
    // Each table runs on a fresh throttle, in order, all at one moment.
    const std::vector<std::vector<Attempt>> tables = {
        {{"admin", "10.0.0.1", std::nullopt, ""},
         {"admin", "10.0.0.1", std::nullopt, ""},
         {"admin", "10.0.0.1", std::nullopt, ""},
         {"admin", "10.0.0.1", seconds(10), "the pair past its limit"},
         {"admin", "10.0.0.9", std::nullopt, "the name from another address"}},
        {{"admin", "10.0.0.1", std::nullopt, ""},
         {"admin", "10.0.0.2", std::nullopt, ""},
         {"admin", "10.0.0.3", std::nullopt, ""},
         {"admin", "10.0.0.4", std::nullopt, "the name from a fourth address"}},
        {{"root", "10.0.0.9", std::nullopt, ""},
         {"user", "10.0.0.9", std::nullopt, ""},
         {"guest", "10.0.0.9", std::nullopt, ""},
         {"admin", "10.0.0.9", seconds(10), "names sprayed from one address"},
         {"admin", "10.0.0.8", std::nullopt, "not another address"}},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SignInThrottle throttle(kRule);
        for (const Attempt& a : tables[t])
            EXPECT_EQ(refusal(throttle, a.name, a.address, kStart), a.refused) << "table " << t << ": " << a.why;
    }
}

TEST(SignInThrottleRule, ANameGuessedFromManyAddressesIsSlowedNeverRefused) {
    SignInThrottle throttle(kRule);
    const int name_limit = kRule.failure_limit * server::kNameFailureFactor;
    int address = 0;
    auto fresh = [&] { return "10.1.0." + std::to_string(++address); };
    for (int i = 0; i < name_limit; ++i) {
        auto admission = throttle.admit("admin", fresh(), kStart);
        EXPECT_FALSE(admission.refused) << i;
        EXPECT_EQ(admission.delay, SignInThrottle::Clock::duration::zero()) << i;
    }
    // Past the name's limit every attempt waits; from addresses that have
    // not failed, each waits the same short time and none is refused.
    for (int i = 0; i < 5; ++i) {
        auto admission = throttle.admit("admin", fresh(), kStart);
        EXPECT_FALSE(admission.refused) << i;
        EXPECT_EQ(admission.delay, server::kNameAttemptSpacing) << i;
    }
    // Addresses that have failed queue one behind the other, so parallel
    // guessing goes no faster; a queue as long as a refusal period refuses.
    std::vector<std::string> failed = {"10.1.0.1", "10.1.0.2", "10.1.0.3", "10.1.0.4", "10.1.0.5",
                                       "10.1.0.6", "10.1.0.7", "10.1.0.8", "10.1.0.9", "10.1.0.10",
                                       "10.1.0.11", "10.1.0.12"};
    for (std::size_t i = 0; i < failed.size(); ++i) {
        auto admission = throttle.admit("admin", failed[i], kStart);
        if (i < 10) {
            EXPECT_FALSE(admission.refused) << i;
            EXPECT_EQ(admission.delay, server::kNameAttemptSpacing * static_cast<int>(i + 1)) << i;
        } else {
            EXPECT_EQ(admission.refused, seconds(10)) << i;
        }
    }
    EXPECT_EQ(throttle.admit("admin", fresh(), kStart).delay, server::kNameAttemptSpacing)
        << "a fresh address still only waits";
    EXPECT_EQ(throttle.admit("other", "10.1.0.1", kStart).delay, SignInThrottle::Clock::duration::zero())
        << "other names are not slowed";
    // Once the window has passed, the name's count starts again.
    EXPECT_EQ(throttle.admit("admin", fresh(), kStart + seconds(61)).delay, SignInThrottle::Clock::duration::zero());
}

TEST(SignInThrottleRule, ParallelGuessesCannotPassTheLimit) {
    SignInThrottle throttle(kRule);
    std::atomic<int> admitted = 0;
    std::vector<std::thread> guessers;
    for (int i = 0; i < 16; ++i)
        guessers.emplace_back([&] { admitted += !throttle.admit("admin", "10.0.0.1", kStart).refused; });
    for (auto& guesser : guessers) guesser.join();
    EXPECT_EQ(admitted, kRule.failure_limit);
}

TEST(SignInThrottleRule, SuccessClearsPairAndAddressAndOldFailuresExpire) {
    SignInThrottle throttle(kRule);
    for (int i = 0; i < 2; ++i) throttle.admit("admin", "a", kStart);
    for (int i = 0; i < 2; ++i) throttle.admit("guess", "b", kStart);
    throttle.admit("admin", "b", kStart);
    throttle.succeeded("admin", "b");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refusal(throttle, "admin", "b", kStart), std::nullopt) << i;
    EXPECT_EQ(refusal(throttle, "other", "b", kStart), seconds(10)) << "the address counts again from the success";
    EXPECT_EQ(refusal(throttle, "admin", "a", kStart), std::nullopt) << "another pair keeps its own count";
    EXPECT_EQ(refusal(throttle, "admin", "a", kStart), seconds(10));

    // Failures further apart than the window start a new count.
    SignInThrottle spread(kRule);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(refusal(spread, "admin", "a", kStart + i * seconds(61)), std::nullopt) << i;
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
    EXPECT_EQ(longer.header("Retry-After"), "2") << "the wait doubles";

    wait_as_told(longer);
    EXPECT_EQ(api->sign_in("admin", "secret password").status, 200);
    expect_json_error(api->sign_in("admin", "wrong after success"), 401);
}

TEST_F(SignInThrottleTest, ManyNamesFromOneAddressAreSlowedDown) {
    for (const char* name : {"root", "administrator", "user"}) expect_json_error(api->sign_in(name, "guess"), 401);
    auto refused = api->sign_in("admin", "secret password");
    expect_json_error(refused, 429);
    EXPECT_EQ(refused.header("Retry-After"), "1");
}

// A sign-in sent from `source`, a loopback address of the test's choosing;
// the answer's status.
int sign_in_from(int port, const std::string& source, const std::string& name, const std::string& password) {
    auto client = RawTlsClient::connect(port, source);
    if (!client) return 0;
    std::string body = json{{"username", name}, {"password", password}}.dump();
    client->send("POST /api/v1/auth/session HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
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

TEST_F(SignInThrottleTest, GuessesFromManyAddressesForOneNameAreSlowed) {
    // The rule here allows 3 failures per pair, so the name is slowed past 30.
    const int port = server->port();
    constexpr int kGuessers = 10;
    constexpr int kGuessesEach = 10;
    std::vector<std::vector<int>> statuses(kGuessers);
    std::atomic<int> slowed = 0;
    std::vector<std::thread> guessers;
    for (int g = 0; g < kGuessers; ++g)
        guessers.emplace_back([&, g] {
            for (int i = 0; i < kGuessesEach; ++i) {
                auto asked = std::chrono::steady_clock::now();
                std::string address = "127.0.1." + std::to_string(1 + g * kGuessesEach + i);
                statuses[g].push_back(sign_in_from(port, address, "admin", "guess " + std::to_string(i)));
                slowed += std::chrono::steady_clock::now() - asked >= server::kNameAttemptSpacing;
            }
        });
    for (auto& guesser : guessers) guesser.join();
    for (const auto& each : statuses)
        for (int status : each) EXPECT_EQ(status, 401) << "each address guessed once: none is refused";
    EXPECT_GE(slowed, kGuessers * kGuessesEach - 30) << "every guess past the name's 30th failure waits";

    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(sign_in_from(port, "127.0.2.1", "admin", "secret password"), 200) << "the owner gets in";
    EXPECT_GE(std::chrono::steady_clock::now() - asked, server::kNameAttemptSpacing) << "after the same wait";
}

}  // namespace
}  // namespace server_test
