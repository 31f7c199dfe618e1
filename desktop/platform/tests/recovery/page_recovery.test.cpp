#include "recovery/page_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "texts.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using TimePoint = PageRecovery::TimePoint;

constexpr char first_url[] = "https://orvanta.test/";

// The web view as page recovery sees it: what it was asked to do, in order,
// and a wake that the test's clock delivers.
class FakeView final : public RecoveryView {
public:
    void load(const std::string& url) override { done.push_back("load " + url); }
    void show_page(const std::string& html, const std::string& url) override {
        done.push_back("page " + url);
        page = html;
    }
    void end_page_process() override { done.push_back("end process"); }
    void show_recovery_notice(const Notice& notice) override { done.push_back("notice " + notice.text); }
    void hide_recovery_notice() override { done.push_back("hide notice"); }
    void wake_after(std::chrono::milliseconds delay) override { wake_at = *now + delay; }
    void probe(const std::string& url) override { probes.push_back(url); }

    TimePoint* now = nullptr;
    std::vector<std::string> probes;  // asked for, answered by the test
    std::vector<std::string> done;
    std::string page;
    std::optional<TimePoint> wake_at;
};

class PageRecoveryTest : public ::testing::Test {
protected:
    PageRecoveryTest() { view.now = &now; }

    // Moves the clock on by `time`, delivering each wake that falls due.
    void pass(std::chrono::milliseconds time) {
        const TimePoint until = now + time;
        while (view.wake_at && *view.wake_at <= until) {
            now = *std::exchange(view.wake_at, std::nullopt);
            recovery.wake();
        }
        now = until;
    }

    // What the view was asked since the last look.
    std::vector<std::string> done() { return std::exchange(view.done, {}); }

    TimePoint now{};
    FakeView view;
    PageRecovery recovery{view, first_url,
                          [](std::string_view target) { return target.starts_with("https://orvanta.test/"); },
                          "Нет связи с сервером Orvanta", true, [this] { return now; }};
};

using Done = std::vector<std::string>;

TEST_F(PageRecoveryTest, AnEndedProcessLoadsThePageAgainThreeTimesAMinuteThenTheUserIsAsked) {
    recovery.process_ended();  // before any page showed: the first one
    EXPECT_EQ(done(), Done{"load https://orvanta.test/"});
    recovery.committed("https://orvanta.test/company?tab=2#people");
    recovery.committed("about:blank");  // shown, but not a page the view may open
    pass(20s);
    recovery.process_ended();
    pass(20s);
    recovery.process_ended();
    EXPECT_EQ(done(), (Done{"load https://orvanta.test/company?tab=2#people",
                            "load https://orvanta.test/company?tab=2#people"}));

    // A fourth end within the minute: nothing loads until the user asks.
    pass(19s);
    recovery.process_ended();
    EXPECT_EQ(done(), Done{"notice Страница перестала работать."});
    pass(10min);
    recovery.network_back();
    EXPECT_EQ(done(), Done{});

    // "Обновить" is one more try; the minute's count stands.
    recovery.chosen(RecoveryChoice::try_again);
    EXPECT_EQ(done(), (Done{"hide notice", "load https://orvanta.test/company?tab=2#people"}));
    recovery.chosen(RecoveryChoice::try_again);  // a stale press
    EXPECT_EQ(done(), Done{});
}

TEST_F(PageRecoveryTest, TheGuardCountsTheLastMinuteOnly) {
    for (int i = 0; i < 3; ++i) {
        recovery.process_ended();
        pass(25s);
    }
    // The first recovery is 75 s old, the other two within the minute.
    recovery.process_ended();
    EXPECT_EQ(done().back(), "load https://orvanta.test/");
    recovery.process_ended();
    EXPECT_EQ(done(), Done{"notice Страница перестала работать."});
    recovery.chosen(RecoveryChoice::try_again);
    recovery.committed(first_url);
    done();
    recovery.process_ended();  // still three within the minute
    EXPECT_EQ(done(), Done{"notice Страница перестала работать."});
}

TEST_F(PageRecoveryTest, APageThatStopsAnsweringIsAskedAboutAfterTheGrace) {
    recovery.responsive(false);
    pass(1900ms);
    recovery.responsive(true);  // a short stall: nothing to ask
    pass(10s);
    EXPECT_EQ(done(), Done{});

    recovery.responsive(false);
    pass(1999ms);
    EXPECT_EQ(done(), Done{});
    pass(1ms);
    EXPECT_EQ(done(), Done{"notice Страница не отвечает."});
    recovery.responsive(true);
    EXPECT_EQ(done(), Done{"hide notice"});

    // "Подождать" hides the bar; it comes back if the page still does not answer.
    recovery.responsive(false);
    pass(2s);
    recovery.chosen(RecoveryChoice::wait);
    EXPECT_EQ(done(), (Done{"notice Страница не отвечает.", "hide notice"}));
    pass(9s);
    EXPECT_EQ(done(), Done{});
    pass(1s);
    EXPECT_EQ(done(), Done{"notice Страница не отвечает."});
}

// An engine that never says a page answers again says, every few seconds,
// that it does not: its silence is the answer.
TEST_F(PageRecoveryTest, AnEnginesSilenceMeansThePageAnswersAgain) {
    PageRecovery silent{view, first_url, [](std::string_view) { return true; }, "", false, [this] { return now; }};
    const auto pass_silent = [&](std::chrono::milliseconds time) {
        const TimePoint until = now + time;
        while (view.wake_at && *view.wake_at <= until) {
            now = *std::exchange(view.wake_at, std::nullopt);
            silent.wake();
        }
        now = until;
    };
    silent.responsive(false);
    pass_silent(2s);
    EXPECT_EQ(done(), Done{"notice Страница не отвечает."});
    pass_silent(13s);  // 15 s of silence
    EXPECT_EQ(done(), Done{"hide notice"});

    // After "Подождать", a page the engine stays quiet about is not asked
    // about again; one it still calls stuck is, once the wait is over.
    silent.responsive(false);
    pass_silent(2s);
    silent.chosen(RecoveryChoice::wait);
    pass_silent(30s);
    EXPECT_EQ(done(), (Done{"notice Страница не отвечает.", "hide notice"}));
    silent.responsive(false);
    pass_silent(2s);
    silent.chosen(RecoveryChoice::wait);
    for (int i = 0; i < 4; ++i) {
        pass_silent(3s);
        silent.responsive(false);
    }
    EXPECT_EQ(done(), (Done{"notice Страница не отвечает.", "hide notice", "notice Страница не отвечает."}));
}

TEST_F(PageRecoveryTest, ReloadEndsTheProcessAndLoadsAgainOutsideTheGuardsCount) {
    recovery.committed("https://orvanta.test/settings");
    for (int i = 0; i < 3; ++i) {
        recovery.responsive(false);
        pass(2s);
        recovery.chosen(RecoveryChoice::reload);
        EXPECT_EQ(done(), (Done{"notice Страница не отвечает.", "hide notice", "end process"}));
        recovery.process_ended();  // the engine reports the end it was asked for
        EXPECT_EQ(done(), Done{"load https://orvanta.test/settings"});
        recovery.committed("https://orvanta.test/settings");
    }
    // The user's three reloads left the guard's three recoveries untouched.
    for (int i = 0; i < 3; ++i) recovery.process_ended();
    EXPECT_EQ(done(), Done(3, "load https://orvanta.test/settings"));
}

TEST_F(PageRecoveryTest, AnUnansweredQuestionIsMootOnceTheProcessEnds) {
    recovery.responsive(false);
    pass(1s);
    recovery.process_ended();
    pass(1min);
    EXPECT_EQ(done(), Done{"load https://orvanta.test/"});
}

TEST_F(PageRecoveryTest, AnUnreachablePageShowsWhyAndIsTriedAgainAfterGrowingDelays) {
    recovery.load_failed("https://orvanta.test/company#people", ConnectionFailure::no_connection);
    EXPECT_EQ(done(), Done{"page https://orvanta.test/company#people"});
    EXPECT_NE(view.page.find("Нет связи с сервером Orvanta"), std::string::npos);
    EXPECT_NE(view.page.find(std::string(texts::connection_failure(ConnectionFailure::no_connection))), std::string::npos);

    const std::vector<std::chrono::seconds> delays{3s, 6s, 12s, 24s, 48s, 60s, 60s};
    for (std::chrono::seconds delay : delays) {
        pass(delay - 1ms);
        EXPECT_EQ(done(), Done{}) << delay.count();
        pass(1ms);
        // Tried without the fragment, which would make it a move within the page on show.
        EXPECT_EQ(done(), Done{"load https://orvanta.test/company"}) << delay.count();
        pass(500ms);  // the engine takes its time to fail
        recovery.load_failed("https://orvanta.test/company", ConnectionFailure::untrusted_certificate);
        EXPECT_EQ(done(), Done{"page https://orvanta.test/company"});
    }
    EXPECT_NE(view.page.find(std::string(texts::connection_failure(ConnectionFailure::untrusted_certificate))), std::string::npos);

    // It answers: no more tries, and the next failure starts short again.
    pass(60s);
    done();
    recovery.committed("https://orvanta.test/company");
    pass(10min);
    EXPECT_EQ(done(), Done{});
    recovery.load_failed("https://orvanta.test/", ConnectionFailure::no_answer);
    pass(3s);
    EXPECT_EQ(done(), (Done{"page https://orvanta.test/", "load https://orvanta.test/"}));
}

TEST_F(PageRecoveryTest, TheNetworkBackTriesAnUnreachablePageAtOnce) {
    recovery.network_back();  // nothing failed: nothing to do
    EXPECT_EQ(done(), Done{});
    recovery.load_failed(first_url, ConnectionFailure::unknown_name);
    for (int i = 0; i < 4; ++i) {
        pass(1min);
        recovery.load_failed(first_url, ConnectionFailure::unknown_name);
    }
    done();
    recovery.network_back();
    EXPECT_EQ(done(), Done{"load https://orvanta.test/"});
    recovery.load_failed(first_url, ConnectionFailure::no_connection);
    pass(3s);  // and the delays start short again
    EXPECT_EQ(done(), (Done{"page https://orvanta.test/", "load https://orvanta.test/"}));
}

TEST_F(PageRecoveryTest, AServerThatAcceptsConnectionsAgainIsTriedAtOnce) {
    // Refused at first: each failure probes at once, then every 5 s.
    recovery.load_failed("https://orvanta.test/company#team", ConnectionFailure::no_connection);
    EXPECT_EQ(view.probes, std::vector<std::string>{"https://orvanta.test/company#team"});
    recovery.probed(false);
    pass(3s);  // the first timed retry fails too
    recovery.load_failed("https://orvanta.test/company", ConnectionFailure::no_connection);
    EXPECT_EQ(view.probes.size(), 2u);
    recovery.probed(false);
    done();
    // The server is back 1 s later; the next probe, 5 s after the failure,
    // finds it and the page loads before the retry due at 6 s.
    pass(4999ms);
    EXPECT_EQ(view.probes.size(), 2u);
    pass(1ms);
    ASSERT_EQ(view.probes.size(), 3u);
    recovery.probed(true);
    EXPECT_EQ(done(), Done{"load https://orvanta.test/company"});
    recovery.committed("https://orvanta.test/company");
    pass(10min);
    EXPECT_EQ(view.probes.size(), 3u);  // no probes once the page is back
    EXPECT_EQ(done(), Done{});
}

TEST_F(PageRecoveryTest, AServerThatAcceptsButDoesNotServeKeepsTheGrowingDelays) {
    // Connections are accepted all along (a server that fails its handshake):
    // the probes bring nothing forward.
    recovery.load_failed(first_url, ConnectionFailure::no_connection);
    int loads = 0;
    for (auto until = now + 2min; now < until;) {
        while (!view.probes.empty()) {
            view.probes.pop_back();
            recovery.probed(true);
        }
        for (const std::string& step : done()) {
            if (!step.starts_with("load ")) continue;
            ++loads;
            recovery.load_failed(first_url, ConnectionFailure::no_connection);
        }
        pass(1s);
    }
    EXPECT_EQ(loads, 5);  // at 3, 9, 21, 45 and 93 s, as without probes
}

TEST_F(PageRecoveryTest, AServerThatTookTheConnectionIsNotProbed) {
    for (const ConnectionFailure failure : {ConnectionFailure::untrusted_certificate, ConnectionFailure::no_answer}) {
        recovery.load_failed(first_url, failure);
        pass(1min);
    }
    EXPECT_EQ(view.probes, std::vector<std::string>{});
}

TEST_F(PageRecoveryTest, OnlyPagesTheNavigationTestAdmitsAreShownAsUnreachable) {
    recovery.load_failed("https://elsewhere.test/", ConnectionFailure::no_connection);
    pass(10min);
    EXPECT_EQ(done(), Done{});
}

TEST_F(PageRecoveryTest, AProcessEndOnTheUnreachablePageTriesItAgainAndAStopHaltsTheTries) {
    recovery.load_failed("https://orvanta.test/a#b", ConnectionFailure::no_connection);
    done();
    recovery.process_ended();
    EXPECT_EQ(done(), Done{"load https://orvanta.test/a"});
    recovery.load_failed("https://orvanta.test/a", ConnectionFailure::no_connection);
    recovery.process_ended();
    recovery.load_failed("https://orvanta.test/a", ConnectionFailure::no_connection);
    recovery.process_ended();
    recovery.load_failed("https://orvanta.test/a", ConnectionFailure::no_connection);
    done();
    recovery.process_ended();
    EXPECT_EQ(done(), Done{"notice Страница перестала работать."});
    recovery.network_back();
    const std::size_t probes = view.probes.size();
    recovery.probed(false);
    recovery.probed(true);
    pass(10min);
    EXPECT_EQ(done(), Done{});
    EXPECT_EQ(view.probes.size(), probes);
}

}  // namespace
}  // namespace platform
