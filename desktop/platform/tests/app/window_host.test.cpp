// Each window's rules through the recording backend, as an engine would
// tell them: links out, page recovery, downloads and the one notice they
// share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/app.h"
#include "recording_backend.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Done = std::vector<std::string>;

const std::string public_page = "https://public.example/start";

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and the test name give each test its own folder, so tests and runs share
        // no Downloads or profile files.
        root = fs::temp_directory_path() / ("window-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that stopped before TearDown.
        fs::remove_all(root);
        fs::create_directories(root / "Downloads");
        Context context;
        context.manifest.identity.identifier = "com.example.app";
        context.asset_scheme = "app";
        context.bridge_global_name = "__APP_BRIDGE__";
        // Building the app calls start_backend, which sets RecordingBackend::latest; backend can
        // only be read after this.
        auto built = Builder().build(std::move(context));
        ASSERT_TRUE(built) << built.error().describe();
        app.emplace(std::move(built).value());
        backend = RecordingBackend::latest;
        // The backend's default folder carries a no_folder failure. This one carries none, so
        // saves are expected to land in root/Downloads.
        backend->folder = {(root / "Downloads").string(), std::nullopt};
        backend->profile = (root / "profile").string();
        fs::create_directories(root / "profile");
        // Creating the window makes the backend record windows[0]. Its client stands in for every
        // engine call below.
        ASSERT_TRUE(app->create_window({.label = "main",
                                        .url = url::parse(public_page).value(),
                                        .title = "Main",
                                        .navigation_test =
                                            [](std::string_view target) {
                                                return target.starts_with("https://public.example/");
                                            },
                                        .no_connection_heading = "Нет связи с сервером Orvanta"}));
        page = backend->windows[0].client;
        window = backend->windows[0].window;
    }
    void TearDown() override {
        app.reset();
        fs::remove_all(root);
    }

    // What the window was asked since the last look.
    Done done() { return std::exchange(window->done, {}); }

    fs::path root;
    std::optional<App> app;
    RecordingBackend* backend = nullptr;
    WebViewClient* page = nullptr;
    RecordingWindow* window = nullptr;
};

TEST_F(WindowHostTest, AnOutsideLinkTheUserFollowsGoesToTheirBrowserAndThePageStays) {
    struct Case {
        PageRequest request;
        bool new_window;
        const char* handed;  // nullptr: nothing
    };
    const Case cases[] = {
        {{"https://docs.example/guide?a=1#b", true}, false, "https://docs.example/guide?a=1#b"},
        {{"HTTP://Docs.Example:80/a b", true}, false, "http://docs.example/a%20b"},
        {{"mailto:help@example.com?subject=Hi", true}, true, "mailto:help@example.com?subject=Hi"},
        {{"https://docs.example/popup", true}, true, "https://docs.example/popup"},
        // Not the user's: a script, a redirect or a frame (the engine's word).
        {{"https://docs.example/", false}, false, nullptr},
        {{"https://docs.example/", false}, true, nullptr},
        // Not a web or mail address, or the application's own.
        {{"file:///etc/passwd", true}, false, nullptr},
        {{"smb://server/share", true}, false, nullptr},
        {{"javascript:alert(1)", true}, false, nullptr},
        {{"data:text/html,hi", true}, true, nullptr},
        {{"app://localhost/index.html", true}, true, nullptr},
        {{"tel:+7000", true}, false, nullptr},
        {{"https://exa mple.com/", true}, false, nullptr},
        // The window's own pages: a navigation goes ahead, a new window opens
        // nothing.
        {{"https://public.example/next", true}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request.target));
        // Cleared for each case, so the comparison sees only that case's hand-over.
        backend->handed_over.clear();
        // For a navigation, every listed target is refused, even the ones handed over, so the page
        // itself never leaves.
        if (c.new_window)
            page->new_window_requested(c.request);
        else
            EXPECT_FALSE(page->allow_navigation(c.request));
        EXPECT_EQ(backend->handed_over, c.handed ? Done{c.handed} : Done{});
        // In no case is the window itself asked anything.
        EXPECT_EQ(done(), Done{});
        // Running the timers ends the one-link-per-gesture stretch that OneGestureHandsOverOneLink
        // checks, so the next case starts a fresh gesture.
        backend->run_timers();  // the next case is another gesture
    }
    // Once the loop is done, a user navigation to the window's own page is allowed and hands
    // nothing over.
    EXPECT_TRUE(page->allow_navigation({"https://public.example/next", true}));
    EXPECT_TRUE(backend->handed_over.empty());
}

// A click's handler that also opens a window asks twice for one gesture.
TEST_F(WindowHostTest, OneGestureHandsOverOneLink) {
    // The first link of the gesture is handed over.
    EXPECT_FALSE(page->allow_navigation({"https://docs.example/a", true}));
    // This popup and the navigation after it come before any timer runs, so neither is handed
    // over.
    page->new_window_requested({"https://evil.example/b", true});
    EXPECT_FALSE(page->allow_navigation({"https://evil.example/c", true}));
    EXPECT_EQ(backend->handed_over, Done{"https://docs.example/a"});
    // The timers end the gesture, so the next user request is handed over again.
    backend->run_timers();
    page->new_window_requested({"https://docs.example/d", true});
    EXPECT_EQ(backend->handed_over, (Done{"https://docs.example/a", "https://docs.example/d"}));
}

TEST_F(WindowHostTest, APageWhoseProcessEndsLoadsAgainThreeTimesAMinuteThenTheUserIsAsked) {
    page->committed("https://public.example/orders");
    // Each ended process reloads the last committed URL, not the window's starting one.
    for (int i = 0; i < 3; ++i) page->process_ended();
    EXPECT_EQ(done(), Done(3, "load https://public.example/orders"));
    // A fourth end within the same stretch, with no timer run, asks the user instead of reloading.
    page->process_ended();
    EXPECT_EQ(done(), Done{"notice Страница перестала работать. [Обновить]"});
    // The notice's only button hides the notice and reloads once more.
    page->notice_answered(window->notice->buttons.at(0).answer);
    EXPECT_EQ(done(), (Done{"hide notice", "load https://public.example/orders"}));
}

TEST_F(WindowHostTest, APageThatStopsAnsweringIsAskedAboutAndReloadEndsItsProcess) {
    // Nothing shows at once; the question waits for a grace timer.
    page->responsive(false);
    EXPECT_EQ(done(), Done{});
    backend->run_timers();  // the grace
    EXPECT_EQ(done(), Done{"notice Страница не отвечает. [Подождать] [Перезагрузить]"});
    // The second button ends the page's process rather than loading. The load comes only when
    // process_ended reports the end.
    page->notice_answered(window->notice->buttons.at(1).answer);
    EXPECT_EQ(done(), (Done{"hide notice", "end process"}));
    page->process_ended();
    EXPECT_EQ(done(), Done{"load " + public_page});
}

TEST_F(WindowHostTest, AnUnreachableOriginShowsWhyAndOpensWhenTheServerAnswersAgain) {
    // A failed load of the window's URL shows the window's own page for it and asks the backend
    // for exactly one probe of that URL.
    page->load_failed(public_page, ConnectionFailure::no_connection);
    EXPECT_EQ(done(), Done{"own page " + public_page});
    // The own page carries the heading given at create_window as well as the reason for the
    // failure.
    EXPECT_NE(window->own_page.find("Нет связи с сервером Orvanta"), std::string::npos);
    EXPECT_NE(window->own_page.find("Не удаётся соединиться с сервером."), std::string::npos);
    ASSERT_EQ(backend->probes.size(), 1u);
    EXPECT_EQ(backend->probes[0].url, public_page);

    // A probe that answers false changes nothing. One that answers true reloads the failed URL.
    backend->probes[0].answered(false);
    EXPECT_EQ(done(), Done{});
    backend->probes[0].answered(true);  // the next probe finds it back
    EXPECT_EQ(done(), Done{"load " + public_page});

    // A page the navigation test refuses is none of recovery's business.
    page->load_failed("https://elsewhere.example/", ConnectionFailure::no_connection);
    page->network_back();
    EXPECT_EQ(done(), Done{"load " + public_page});
}

TEST_F(WindowHostTest, TheFirstDownloadIsSavedAndTheNextWaitsForAYes) {
    page->committed(public_page);
    page->download_started(1, "report.txt");
    // The first download is saved without asking, to a staged path under the profile's downloads
    // folder rather than the user's.
    const Done saving = done();
    ASSERT_EQ(saving.size(), 1u);
    // rfind from position 0 can only match at index 0, so this is a prefix test.
    ASSERT_EQ(saving[0].rfind("save 1 " + (root / "profile" / "downloads").string(), 0), 0u) << saving[0];
    const std::string staged = saving[0].substr(std::string("save 1 ").size());
    // Plays the engine's part by putting three bytes in the staged file, which the finish then
    // places in Downloads.
    std::ofstream(staged) << "abc";
    page->download_finished(1, 3, 3);
    const std::string folder = (root / "Downloads").string();
    EXPECT_EQ(done(), Done{"notice Файл «report.txt» сохранён в папке «" + folder + "». [Открыть папку]"});
    std::ifstream saved(root / "Downloads" / "report.txt");
    // The staged bytes end up in Downloads under the suggested name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "abc");

    page->download_started(2, "second.txt");
    // A second download waits on a question with two buttons.
    EXPECT_EQ(done(), Done{"notice Страница хочет скачать ещё один файл: «second.txt». [Разрешить] [Запретить]"});
    // The question has no close button, so a closed answer is ignored.
    page->notice_answered(Notice::closed);  // a question has no close button
    EXPECT_EQ(done(), Done{});
    // Refusing with the second button cancels the download before the notice is hidden.
    page->notice_answered(window->notice->buttons.at(1).answer);
    EXPECT_EQ(done(), (Done{"cancel 2", "hide notice"}));

    // A download cut short leaves nothing and says why.
    page->download_started(3, "third.txt");
    // Allowing the third download produces a save line, which done() discards.
    page->notice_answered(window->notice->buttons.at(0).answer);
    done();
    page->download_failed(3, SaveFailure::connection_lost);
    EXPECT_EQ(done(), Done{"notice Не удалось сохранить файл «third.txt». | Связь с сервером прервалась."});
    // A failed download leaves no file under its name in Downloads.
    EXPECT_FALSE(fs::exists(root / "Downloads" / "third.txt"));
}

// Recovery's notice goes over the downloads', which comes back after it;
// an answer goes to the notice on show.
TEST_F(WindowHostTest, RecoveryAndDownloadsShareTheOneNotice) {
    page->committed(public_page);
    page->download_started(1, "report.txt");
    // disk_full leaves a failure notice for the download.
    page->download_failed(1, SaveFailure::disk_full);
    page->responsive(false);
    // The grace timer puts the no-answer question over the download's notice.
    backend->run_timers();
    EXPECT_EQ(done().back(), "notice Страница не отвечает. [Подождать] [Перезагрузить]");
    // The closed answer goes to the question on show, which has no close button, so nothing
    // happens.
    page->notice_answered(Notice::closed);  // not the downloads' close button
    EXPECT_EQ(done(), Done{});
    // Once the page answers again, the download's notice comes back.
    page->responsive(true);
    EXPECT_EQ(done(), Done{"notice Не удалось сохранить файл «report.txt». | На диске не хватает места."});
    page->notice_answered(Notice::closed);
    EXPECT_EQ(done(), Done{"hide notice"});
}

// The place is saved at most once a second while the window moves, and
// when it closes; the next window of the label opens there.
TEST_F(WindowHostTest, TheWindowKeepsItsPlaceAcrossAStart) {
    const fs::path file = root / "profile" / "window-main.place";
    EXPECT_EQ(backend->windows[0].request.place, std::nullopt);  // the first start
    // Two moves within one second: nothing is written yet, and when the timer runs only the later
    // place is saved.
    page->placed({900, 650, false, 10, 20});
    page->placed({1000, 700, false, 120, 80});
    EXPECT_FALSE(fs::exists(file));
    backend->run_timers();
    {
        std::ifstream saved(file);  // closed again: Windows replaces no open file
        // The written form is width, height, maximised as 0 or 1, then x and y.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "1000 700 0 120 80\n");
    }
    // Maximising and then closing saves the place at once, without waiting for a timer.
    page->placed({1000, 700, true, 120, 80});
    page->closed();
    ASSERT_TRUE(app->create_window({.label = "main", .url = url::parse(public_page).value(), .title = "Main",
                                    .navigation_test = {}, .no_connection_heading = {}}));
    // The next window with the same label is asked to open at the saved place.
    EXPECT_EQ(backend->windows[1].request.place, (WindowPlace{1000, 700, true, 120, 80}));

    // A negative width and an oversized height make the file unreadable, so the next request
    // carries no place and the client width of 800.
    std::ofstream(file) << "-5 99999 0 0 0\n";
    ASSERT_TRUE(app->create_window({.label = "main", .url = url::parse(public_page).value(), .title = "Main",
                                    .navigation_test = {}, .no_connection_heading = {}}));
    EXPECT_EQ(backend->windows[2].request.place, std::nullopt);
    EXPECT_EQ(backend->windows[2].request.client_width, 800);
}

TEST_F(WindowHostTest, AClosedWindowIsAskedNothingMore) {
    page->committed(public_page);
    page->download_started(1, "report.txt");
    page->responsive(false);
    done();
    // Closing cancels the running download and leaves Downloads empty.
    page->closed();
    EXPECT_EQ(done(), Done{"cancel 1"});
    EXPECT_TRUE(fs::is_empty(root / "Downloads"));
    // Neither the pending no-answer timer nor a later process end asks the closed window anything.
    backend->run_timers();
    page->process_ended();
    EXPECT_EQ(done(), Done{});
}

}  // namespace
}  // namespace platform
