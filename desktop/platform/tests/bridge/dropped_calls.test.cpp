/*
 * Tests the limiter for log lines about dropped calls, driven by a hand-set clock so that
 * one-second windows can be crossed exactly. A call is told at once when no line was written in
 * the last second. Otherwise it is held and counted. Either overdue() or the next call after the
 * second releases a single line naming the latest call and the count.
 */
#include "bridge/dropped_calls.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

class DroppedCallLines : public ::testing::Test {
protected:
    // The fake time, read by the limiter through the lambda below and advanced by hand in each
    // test.
    DroppedCalls::TimePoint now{};
    DroppedCalls calls{[this] { return now; }};
};

TEST_F(DroppedCallLines, TheFirstCallIsToldAtOnceAsItIs) {
    EXPECT_EQ(calls.drop("call 1"), "call 1");
    EXPECT_FALSE(calls.waiting());
    EXPECT_EQ(calls.overdue(), std::nullopt);
}

TEST_F(DroppedCallLines, ABurstIsToldOnceASecondWithItsCountAndItsLatestCall) {
    const auto first_line = now;
    ASSERT_EQ(calls.drop("call 1"), "call 1");
    for (int i = 2; i <= 50000; ++i) {
        now += 10us;  // half a second for the whole burst
        ASSERT_EQ(calls.drop("call " + std::to_string(i)), std::nullopt) << i;
    }
    EXPECT_TRUE(calls.waiting());
    // 999ms after the first line is still inside the window. At exactly 1s the held calls are
    // released.
    now = first_line + 999ms;
    EXPECT_EQ(calls.overdue(), std::nullopt);
    now = first_line + 1s;
    // 49999 counts calls 2 through 50000, all of them held after the first line.
    EXPECT_EQ(calls.overdue(), "call 50000 (49999 such calls since the last line)");
    EXPECT_FALSE(calls.waiting());
    EXPECT_EQ(calls.overdue(), std::nullopt);
}

TEST_F(DroppedCallLines, ACallASecondAfterTheLastLineIsToldAtOnceWithTheOnesBefore) {
    calls.drop("a");
    now += 300ms;
    EXPECT_EQ(calls.drop("b"), std::nullopt);
    now += 700ms;
    // The count of 2 covers the held "b" plus "c" itself.
    EXPECT_EQ(calls.drop("c"), "c (2 such calls since the last line)");
    now += 5s;
    EXPECT_EQ(calls.drop("d"), "d");  // a lone call after a quiet spell reads as before
}

}  // namespace
}  // namespace platform
