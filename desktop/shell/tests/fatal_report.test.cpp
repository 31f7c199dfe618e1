#include <gtest/gtest.h>

#include <thread>

#include "fatal_report.h"

namespace {

TEST(FatalReport, NamesThreadPlaceAndMessage) {
    const auto here = shell::SourceLocation::current();
    const std::string text = shell::format_fatal_report(
        {"main", 4242, here, "Failed to setup app: error encountered during setup hook: empty host", false});
    const std::string place = "desktop/shell/tests/fatal_report.test.cpp:" + std::to_string(here.line) + ":" +
                              std::to_string(here.column);
    EXPECT_EQ(text, "\nfatal error in thread 'main' (4242) at " + place +
                        ":\nFailed to setup app: error encountered during setup hook: empty host\n"
                        "note: set ORVANTA_BACKTRACE=1 to print a backtrace\n");
}

TEST(FatalReport, NoHintWhenBacktracesAreOn) {
    const std::string text =
        shell::format_fatal_report({"app-context", 7, shell::SourceLocation::current(), "boom", true});
    EXPECT_TRUE(text.ends_with(":\nboom\n")) << text;
}

TEST(FatalReport, ThreadNamesAreKeptPerThread) {
    shell::name_this_thread("main");
    std::string other;
    std::thread([&] {
        shell::name_this_thread("app-context");
        other = shell::this_thread_name();
    }).join();
    EXPECT_EQ(shell::this_thread_name(), "main");
    EXPECT_EQ(other, "app-context");
}

}  // namespace
