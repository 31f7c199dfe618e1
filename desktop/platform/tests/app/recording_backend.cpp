/*
 * Implements the recording test backend. Each window call is added as one text line to that
 * RecordingWindow's done list. Timers wait in a vector and run in due order from run or
 * run_timers. start_backend fails with start_failure when that is set. Otherwise it makes a
 * backend and stores it in latest, so the test can reach the object the app owns. open_window adds
 * each window to windows together with the client that the test then calls as the engine would.
 * The free engine_ functions answer from the backend's static settings.
 */
#include "recording_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

// Not an owner: the unique_ptr returned by start_backend holds the backend, and this pointer is
// only as good as that object.
RecordingBackend* RecordingBackend::latest = nullptr;
std::optional<std::string> RecordingBackend::start_failure;
std::optional<std::string> RecordingBackend::window_failure;
bool RecordingBackend::tells_answering = true;
InstanceClaim RecordingBackend::instance_claim = InstanceClaim::ours;

void RecordingWindow::show_own_page(const std::string& html, const std::string& url) {
    done.push_back("own page " + url);
    own_page = html;
}

void RecordingWindow::save_download(DownloadId id, const std::string& path) {
    done.push_back("save " + std::to_string(id) + " " + path);
}

void RecordingWindow::show_notice(const Notice& shown) {
    std::string line = "notice " + shown.text;
    // The " | detail" part is added only when the detail is non-empty, so a plain notice reads
    // "notice <text>" followed by its button labels.
    if (!shown.detail.empty()) line += " | " + shown.detail;
    for (const Notice::Button& button : shown.buttons) line += " [" + button.label + "]";
    done.push_back(line);
    // A copy is kept so a test can read back a button's answer and pass it to notice_answered.
    notice = shown;
}

void RecordingWindow::hide_notice() {
    done.push_back("hide notice");
    notice.reset();
}

void RecordingBackend::run(std::function<void()> ready) {
    ready();
    // in_loop is skipped if ready already called quit.
    if (in_loop && quits == 0) in_loop();
    while (quits == 0) {
        // With no quit and no timer left, the loop could never end, so the process aborts instead
        // of hanging.
        if (!run_next_timer()) {
            std::fprintf(stderr, "recording backend: nothing left to do and nobody quit the loop\n");
            std::abort();
        }
    }
}

void RecordingBackend::after(std::chrono::milliseconds delay, std::function<void()> task) {
    timers_.push_back({std::chrono::steady_clock::now() + delay, std::move(task)});
}

Result<NativeWindow*> RecordingBackend::open_window(const NativeWindowRequest& request, WebViewClient& client) {
    if (window_failure) return fail(*window_failure);
    // made_ is a std::list, so earlier windows keep their addresses as more are added; windows and
    // the tests hold raw pointers into it.
    RecordingWindow& window = made_.emplace_back();
    windows.push_back({request, &client, &window});
    return &window;
}

void RecordingBackend::run_timers() {
    while (run_next_timer()) {
    }
}

bool RecordingBackend::run_next_timer() {
    if (timers_.empty()) return false;
    // min_element returns the first of equal due times, so timers due at the same moment run in
    // the order they were added.
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    // The timer is moved out and erased before its task runs, so the task may add timers without
    // invalidating this iterator.
    Timer timer = std::move(*next);
    timers_.erase(next);
    // The wait is in real time, so a long delay makes the test wait that long.
    std::this_thread::sleep_until(timer.due);
    timer.task();
    return true;
}

AssetOrigin engine_asset_origin(std::string_view scheme) { return scheme_asset_origin(scheme); }

std::string_view engine_bridge_transport() { return RecordingBackend::transport; }

bool engine_tells_answering() { return RecordingBackend::tells_answering; }

// No system here keeps an icon for the executable.
std::optional<Icon> executable_icon(std::span<const std::uint8_t>) { return std::nullopt; }

Result<std::unique_ptr<Backend>> start_backend(const Context& context, const AssetOrigin& asset_origin,
                                               AssetHandler) {
    if (RecordingBackend::start_failure) return fail(*RecordingBackend::start_failure);
    auto backend = std::make_unique<RecordingBackend>();
    backend->context = &context;
    backend->asset_origin = asset_origin;
    RecordingBackend::latest = backend.get();
    return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace platform
