// The application's lifetime through a backend that only records: the
// manifest's windows, the set-up step, quitting and the bridge's messages,
// with no display.
#include "platform/app.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/bridge/runtime.h"
#include "recording_backend.h"

namespace platform {
namespace {

const std::string public_page = "https://public.example/start";

// The identifier, asset scheme and bridge global name set here are what the tests later find in
// the claimed instance name, the asset origin and the bridge script.
Context context_with(std::vector<WindowSettings> windows, Resolution resolution = {}) {
    Context context;
    context.manifest.identity.identifier = "com.example.app";
    context.manifest.app.windows = std::move(windows);
    context.access_control.resolution = std::move(resolution);
    context.asset_scheme = "app";
    context.bridge_global_name = "__APP_BRIDGE__";
    return context;
}

class AppLifetime : public ::testing::Test {
protected:
    // The knobs are static members of RecordingBackend, so without this reset a failure or claim
    // set by one test would still be in force in the next.
    void TearDown() override {
        RecordingBackend::start_failure.reset();
        RecordingBackend::window_failure.reset();
        RecordingBackend::instance_claim = InstanceClaim::ours;
    }

    // Throwing on a failed build lets each test assume a working App. backend is read from
    // RecordingBackend::latest right after the build, so a later build in the same test repoints
    // it to that build's backend.
    App build(Context context, SetupStep setup = {}, std::optional<std::string> instance = {}) {
        Builder builder;
        if (instance) builder.one_instance(*instance);
        auto app = builder.setup(std::move(setup)).build(std::move(context));
        if (!app) throw std::runtime_error(app.error().describe());
        backend = RecordingBackend::latest;
        return std::move(app).value();
    }

    // A window made here has the fixed title "Title", no navigation test and no heading, and tests
    // override fields where they matter.
    NewWindow new_window(std::string label, std::string_view url) {
        return {.label = std::move(label), .url = url::parse(url).value(), .title = "Title",
                .navigation_test = {}, .no_connection_heading = {}};
    }

    RecordingBackend* backend = nullptr;
};

// The invoke key the application gave its windows' bridge script.
std::string invoke_key_of(const NativeWindowRequest& request) {
    // Takes the first quoted run of exactly 32 lowercase hex digits in the script. It returns an
    // empty string when there is none, so a missing key shows up as a size mismatch rather than a
    // crash.
    std::smatch match;
    if (!std::regex_search(request.bridge_script, match, std::regex("\"([0-9a-f]{32})\""))) return {};
    return match[1];
}

// The set-up step copies the backend's windows and then fails so that run stops. Finding both
// windows in that copy shows that the manifest windows opened before the step ran.
TEST_F(AppLifetime, OpensTheManifestWindowsBeforeTheSetUpStep) {
    std::vector<OpenedWindow> opened;
    App app = build(context_with({{"main", "HTTPS://Public.Example:443/start", "Main"},
                                  {"help", "app://localhost/help.html", "Help"}}),
                    [&](App&) -> Status {
                        opened = backend->windows;
                        return fail("stop here");
                    });
    app.run();

    ASSERT_EQ(opened.size(), 2u);
    const NativeWindowRequest& main = opened[0].request;
    EXPECT_EQ(main.title, "Main");
    EXPECT_EQ(main.url, public_page);
    // The origin is lowercased and drops the default port 443. The 800 by 600 size that follows is
    // what a manifest window gets when its entry names no size.
    EXPECT_EQ(main.webview_origin, "https://public.example");
    EXPECT_EQ(main.client_width, 800);
    EXPECT_EQ(main.client_height, 600);
    EXPECT_NE(main.bridge_script.find(RecordingBackend::transport), std::string::npos);
    EXPECT_NE(main.bridge_script.find("__APP_BRIDGE__"), std::string::npos);
    EXPECT_EQ(invoke_key_of(main).size(), 32u);
    // A manifest window has no navigation test of its own.
    EXPECT_TRUE(opened[0].client->allow_navigation({"https://elsewhere.example/"}));

    const NativeWindowRequest& help = opened[1].request;
    EXPECT_EQ(help.title, "Help");
    EXPECT_EQ(help.url, "app://localhost/help.html");
    // Both manifest windows get the same script, so they share one invoke key.
    EXPECT_EQ(help.bridge_script, main.bridge_script);
    EXPECT_EQ(backend->asset_origin.scheme, "app");
}

TEST_F(AppLifetime, AManifestWindowThatCannotBeParsedEndsTheRunBeforeTheLoop) {
    bool set_up = false;
    App app = build(context_with({{"main", "https://public.example/", "Main"}, {"broken", "https://exa mple/", "B"}}),
                    [&](App&) -> Status {
                        set_up = true;
                        return Done{};
                    });
    auto ran = app.run();
    ASSERT_FALSE(ran);
    const Error& error = ran.error();
    // rfind with start position 0 checks that the text starts with the prefix; the next check
    // requires a reason after it.
    EXPECT_EQ(error.describe().rfind("window \"broken\": ", 0), 0u) << error.describe();
    EXPECT_GT(error.describe().size(), std::string("window \"broken\": ").size());
    EXPECT_FALSE(set_up);
}

TEST_F(AppLifetime, ASetUpStepThatFailsStopsTheLoopAndComesBackPrefixed) {
    App app = build(context_with({}), [](App&) -> Status { return fail("the server is unreachable"); });
    auto ran = app.run();
    ASSERT_FALSE(ran);
    // The set-up failure is wrapped twice before it reaches the caller. quits being 1 shows the
    // backend was asked once to end its loop.
    EXPECT_EQ(ran.error().describe(),
              "Failed to setup app: error encountered during setup hook: the server is unreachable");
    EXPECT_EQ(backend->quits, 1);
}

// Builder is used directly because the fixture's build throws on failure; the backend's start
// error must reach the caller word for word.
TEST_F(AppLifetime, ABackendThatCannotStartFailsTheBuildWithItsOwnWords) {
    RecordingBackend::start_failure = "cannot open a window: no display";
    auto app = Builder().build(context_with({}));
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().describe(), "cannot open a window: no display");
}

TEST_F(AppLifetime, AWindowOpensAsAskedAndARefusedOneIsAnError) {
    App app = build(context_with({}));
    NewWindow asked = new_window("main", public_page);
    asked.title = "Orders";
    asked.no_connection_heading = "No connection";
    asked.navigation_test = [](std::string_view target) { return target.starts_with("https://public.example/"); };
    auto window = app.create_window(std::move(asked));
    ASSERT_TRUE(window);
    EXPECT_EQ(window.value().label(), "main");

    ASSERT_EQ(backend->windows.size(), 1u);
    const OpenedWindow& opened = backend->windows[0];
    EXPECT_EQ(opened.request.title, "Orders");
    EXPECT_EQ(opened.request.url, public_page);
    EXPECT_TRUE(opened.client->allow_navigation({"https://public.example/next"}));
    EXPECT_FALSE(opened.client->allow_navigation({"https://elsewhere.example/"}));

    // Set after the first window opened, so only the second request is refused; TearDown clears it
    // again.
    RecordingBackend::window_failure = "the engine cannot make a web view";
    auto refused = app.create_window(new_window("second", public_page));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().describe(), "the engine cannot make a web view");
}

// The loop ends, and run() gives 0, when the last open window closes; a
// window that failed to open is not waited for.
TEST_F(AppLifetime, QuitsWhenTheLastWindowCloses) {
    // Four windows are asked for: the two from the manifest, third, and fourth, which is refused.
    // That leaves three opened, and only the close of the last of them may quit: {0, 0, 1}.
    App app = build(context_with({{"main", public_page, "Main"}, {"help", public_page, "Help"}}),
                    [&](App& app) -> Status {
                        EXPECT_TRUE(app.create_window(new_window("third", public_page)));
                        RecordingBackend::window_failure = "refused";
                        EXPECT_FALSE(app.create_window(new_window("fourth", public_page)));
                        return Done{};
                    });
    std::vector<int> quits_after_each;
    // in_loop runs inside run's loop, after the set-up step has opened third.
    backend->in_loop = [&] {
        for (const OpenedWindow& opened : backend->windows) {
            opened.client->closed();
            quits_after_each.push_back(backend->quits);
        }
    };
    auto ran = app.run();
    ASSERT_TRUE(ran);
    EXPECT_EQ(*ran, 0);
    EXPECT_EQ(quits_after_each, (std::vector<int>{0, 0, 1}));
}

// The claim comes before any window: a second start opens none.
TEST_F(AppLifetime, OneInstanceBringsTheFirstForwardOrSaysItDoesNotAnswer) {
    bool set_up = false;
    auto step = [&](App&) -> Status {
        set_up = true;
        return Done{};
    };
    // came_forward means another instance took the claim and answered. The second start returns 0
    // with no window and without its set-up step.
    RecordingBackend::instance_claim = InstanceClaim::came_forward;
    App second = build(context_with({{"main", public_page, "Main"}}), step, "https://public.example");
    auto ran = second.run();
    ASSERT_TRUE(ran);
    EXPECT_EQ(*ran, 0);
    EXPECT_TRUE(backend->windows.empty());
    EXPECT_FALSE(set_up);

    // not_answering turns into the already_running text. The context has no product name, so the
    // generic word stands in.
    RecordingBackend::instance_claim = InstanceClaim::not_answering;
    App hung = build(context_with({{"main", public_page, "Main"}}), step, "https://public.example");
    auto failed = hung.run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().describe(), "Программа уже запущена и не отвечает.");
    EXPECT_TRUE(backend->windows.empty());

    RecordingBackend::instance_claim = InstanceClaim::ours;
    Context named = context_with({{"main", public_page, "Main"}, {"help", public_page, "Help"}});
    named.manifest.identity.product_name = "Orvanta";
    App first = build(std::move(named), step, "https://public.example");
    // With the claim ours, come_forward must reach every open window as its latest recorded action
    // before the loop ends. The claimed name must begin with the identifier followed by ".i".
    backend->in_loop = [&] {
        backend->come_forward();
        for (const OpenedWindow& opened : backend->windows) {
            EXPECT_EQ(opened.window->done.back(), "come forward");
            opened.client->closed();
        }
    };
    ASSERT_TRUE(first.run());
    EXPECT_TRUE(set_up);
    EXPECT_EQ(backend->claimed.rfind("com.example.app.i", 0), 0u) << backend->claimed;
}

TEST_F(AppLifetime, AWindowsPageMessagesAreJudgedWithItsLabelAndTheEnginesDocumentURL) {
    Resolution resolution;
    resolution.allowed_commands["greet"] = {
        Grant{RemoteContext{"https://public.example/*"}, {"main"}, {"main"}, std::nullopt}};
    App app = build(context_with({}, std::move(resolution)));
    ASSERT_TRUE(app.create_window(new_window("main", public_page)));
    ASSERT_TRUE(app.create_window(new_window("other", public_page)));
    // One key serves both windows, as the refusals below come from the ACL and not from the key
    // check.
    const std::string key = invoke_key_of(backend->windows[0].request);
    const std::string greet = R"({"command":"greet","key":")" + key + R"(","headers":{},"payload":{}})";

    struct Case {
        std::size_t window;
        std::string document_url;
        const char* refusal;
    };
    // Window 0 on the public page passes the ACL and is refused only because no handler exists.
    // Window 1 fails on its label. Window 0 fails when the engine reports another document URL,
    // although it opened on the public page.
    const Case cases[] = {
        {0, public_page, "Command greet not found"},  // granted: no handler answers it
        {1, public_page, "Command greet not allowed by ACL"},
        {0, "https://elsewhere.example/", "Command greet not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto reply = backend->windows[c.window].client->page_message(c.document_url, greet);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->ok);
        EXPECT_EQ(reply->value, c.refusal) << c.window << " " << c.document_url;
    }
}

// The first call with a wrong key is told at once; the rest of a burst in
// one line from a timer, a second after the first.
TEST_F(AppLifetime, CallsWithAWrongKeyAreToldOnStandardErrorAndGetNoAnswer) {
    App app = build(context_with({}));
    ASSERT_TRUE(app.create_window(new_window("main", public_page)));
    WebViewClient& page = *backend->windows[0].client;
    const std::string forged = R"({"command":"greet","key":"forged","headers":{},"payload":{}})";

    ::testing::internal::CaptureStderr();
    // Each forged call gets no reply. Only the first prints at once, and the next two are counted
    // for the summary line.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(page.page_message(public_page, forged));
    const std::string at_once = ::testing::internal::GetCapturedStderr();
    const std::string line = wrong_key_diagnostic("greet", "forged");
    EXPECT_EQ(at_once, line + "\n");

    ::testing::internal::CaptureStderr();
    // run_timers fires the pending timer without waiting a real second, and it reports the two
    // calls held back.
    backend->run_timers();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + " (2 such calls since the last line)\n");
}

}  // namespace
}  // namespace platform
