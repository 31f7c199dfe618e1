#pragma once
// A backend for tests: no windowing system, no engine. It records what the
// platform asks of it and lets a test act as the engine would, through the
// WebViewClient of each window it was asked to open.
#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace platform {

// A window as the platform's rules use it: what it was asked, in order
// ("load <url>", "own page <url>", "end process", "save <id> <path>",
// "cancel <id>", "notice <text> | <detail> [<button>]...", "hide notice",
// "open folder <path>", "come forward").
class RecordingWindow final : public NativeWindow {
public:
    void load(const std::string& url) override { done.push_back("load " + url); }
    void show_own_page(const std::string& html, const std::string& url) override;
    void end_page_process() override { done.push_back("end process"); }
    void save_download(DownloadId id, const std::string& path) override;
    void cancel_download(DownloadId id) override { done.push_back("cancel " + std::to_string(id)); }
    void show_notice(const Notice& notice) override;
    void hide_notice() override;
    void open_folder(const std::string& folder) override { done.push_back("open folder " + folder); }
    void come_forward() override { done.push_back("come forward"); }

    std::vector<std::string> done;
    std::optional<Notice> notice;  // on show
    std::string own_page;          // the latest one's HTML
};

struct OpenedWindow {
    NativeWindowRequest request;
    WebViewClient* client;
    RecordingWindow* window;
};

// A probe asked for, which the test answers.
struct Probe {
    std::string url;
    std::function<void(bool)> answered;
};

class RecordingBackend final : public Backend {
public:
    // The transport the bridge script is given on this backend.
    static constexpr std::string_view transport = "function send(text) { return recorded(text); }";

    // The backend the latest start_backend made, and what the next one does:
    // fail to start with `start_failure`, refuse windows with `window_failure`.
    static RecordingBackend* latest;
    static std::optional<std::string> start_failure;
    static std::optional<std::string> window_failure;
    // Whether the engine says a page answers again (engine_tells_answering).
    static bool tells_answering;
    // What claim_instance() answers.
    static InstanceClaim instance_claim;

    // The test's part of the loop, called once the loop is up, after `ready`.
    std::function<void()> in_loop;

    const Context* context = nullptr;
    AssetOrigin asset_origin;
    std::vector<OpenedWindow> windows;
    std::vector<Probe> probes;
    DownloadFolder folder{"/nowhere", SaveFailure::no_folder};  // what download_folder() gives
    std::string profile;                                         // and profile_folder()
    std::vector<std::string> handed_over;                        // hand_over()'s URLs
    std::string claimed;                          // the name claim_instance() was asked for
    std::function<void()> come_forward;           // and what a later claim of it calls
    int quits = 0;

    // Calls `ready` and `in_loop`, then the timers, each when it is due,
    // until quit() is called. A loop nobody quits would wait for ever: the
    // process aborts instead.
    void run(std::function<void()> ready) override;
    void quit() override { ++quits; }
    void after(std::chrono::milliseconds delay, std::function<void()> task) override;
    Result<NativeWindow*> open_window(const NativeWindowRequest& request, WebViewClient& client) override;
    void probe(const std::string& url, std::function<void(bool)> answered) override {
        probes.push_back({url, std::move(answered)});
    }
    DownloadFolder download_folder() override { return folder; }
    std::string profile_folder() override { return profile; }
    void hand_over(const std::string& url) override { handed_over.push_back(url); }
    InstanceClaim claim_instance(const std::string& name, std::function<void()> forward) override {
        claimed = name;
        come_forward = std::move(forward);
        return instance_claim;
    }

    // Runs the timers, each when it is due, until none is left.
    void run_timers();

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> task;
    };
    bool run_next_timer();

    std::vector<Timer> timers_;
    std::list<RecordingWindow> made_;
};

}  // namespace platform
