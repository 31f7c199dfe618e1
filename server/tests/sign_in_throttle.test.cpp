// Repeated failed sign-ins are refused for a while, per user name and per
// address: the rule's arithmetic on a fake clock, then the server over HTTPS.
#include "sign_in_throttle.h"

#include <thread>

#include "server_fixture.h"

namespace server_test {
namespace {

using server::SignInThrottle;
using server::ThrottleRule;
using std::chrono::seconds;

const ThrottleRule kRule{3, seconds(10), seconds(60)};
const SignInThrottle::Clock::time_point kStart{};

TEST(SignInThrottleRule, RefusesAfterTheLimitWithADoublingDelayUpToTheWindow) {
    SignInThrottle throttle(kRule);
    auto t = kStart;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(throttle.admit("admin", "10.0.0.1", t), std::nullopt) << i;
    EXPECT_EQ(throttle.admit("admin", "10.0.0.1", t), seconds(10));
    EXPECT_EQ(throttle.admit("admin", "10.0.0.1", t + seconds(4)), seconds(6));

    // Each failure after a wait doubles the next wait: 20, 40, then the window.
    const seconds expected[] = {seconds(20), seconds(40), seconds(60), seconds(60)};
    seconds waited(10);
    for (auto wait : expected) {
        t += waited;
        EXPECT_EQ(throttle.admit("admin", "10.0.0.1", t), std::nullopt);
        EXPECT_EQ(throttle.admit("admin", "10.0.0.1", t), wait);
        waited = wait;
    }
}

TEST(SignInThrottleRule, CountsUserNamesAndAddressesApart) {
    SignInThrottle throttle(kRule);
    for (int i = 0; i < 3; ++i) throttle.admit("admin", "10.0.0." + std::to_string(i), kStart);
    EXPECT_EQ(throttle.admit("admin", "10.0.0.9", kStart), seconds(10)) << "the user name from a new address";
    EXPECT_EQ(throttle.admit("other", "10.0.0.9", kStart), std::nullopt) << "another name from a new address";

    for (int i = 0; i < 2; ++i) throttle.admit("guess" + std::to_string(i), "10.0.0.9", kStart);
    EXPECT_EQ(throttle.admit("fresh", "10.0.0.9", kStart), seconds(10)) << "names sprayed from one address";
}

TEST(SignInThrottleRule, SuccessClearsNameAndAddressAndOldFailuresExpire) {
    SignInThrottle throttle(kRule);
    for (int i = 0; i < 2; ++i) throttle.admit("admin", "a", kStart);
    for (int i = 0; i < 2; ++i) throttle.admit("guess", "b", kStart);
    throttle.admit("admin", "b", kStart);
    throttle.succeeded("admin", "b");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(throttle.admit("admin", "c", kStart), std::nullopt) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(throttle.admit("other" + std::to_string(i), "b", kStart), std::nullopt) << i;

    // Failures further apart than the window start a new count.
    SignInThrottle spread(kRule);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(spread.admit("admin", "a", kStart + i * seconds(61)), std::nullopt) << i;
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

}  // namespace
}  // namespace server_test
