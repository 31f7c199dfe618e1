#pragma once
// A backend for tests: no windowing system, no engine. It records what the
// platform asks of it and lets a test act as the engine would, through the
// WebViewClient of each window it was asked to open.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace platform {

struct OpenedWindow {
    NativeWindowRequest request;
    WebViewClient* client;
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

    // The test's part of the loop, called once the loop is up, after `ready`.
    std::function<void()> in_loop;

    const Context* context = nullptr;
    AssetOrigin asset_origin;
    std::vector<OpenedWindow> windows;
    int quits = 0;

    // Calls `ready` and `in_loop`, then the timers, each when it is due,
    // until quit() is called. A loop nobody quits would wait for ever: the
    // process aborts instead.
    void run(std::function<void()> ready) override;
    void quit() override { ++quits; }
    void after(std::chrono::milliseconds delay, std::function<void()> task) override;
    Status open_window(const NativeWindowRequest& request, WebViewClient& client) override;

    // Runs the timers, each when it is due, until none is left.
    void run_timers();

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> task;
    };
    bool run_next_timer();

    std::vector<Timer> timers_;
};

}  // namespace platform
