#include "app/window_host.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/link_out.h"
#include "bridge/page_message.h"
#include "system/replace_file.h"

namespace platform {
namespace {

void write_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// A window's place is saved at most this often while it moves.
constexpr std::chrono::seconds place_saved_every{1};
// How long one gesture's requests are taken as one.
constexpr std::chrono::seconds gesture_lasts{1};

std::string in_profile(const std::string& profile, std::string_view name) {
    if (profile.empty()) return "";
    const std::u8string path = (std::filesystem::path(profile) / name).u8string();
    return std::string(path.begin(), path.end());
}

// A label names a file of the profile only when it cannot name another
// folder.
bool plain_label(std::string_view label) {
    if (label.empty() || label.size() > 64) return false;
    for (char c : label)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

WindowHost::WindowHost(Backend& backend, BridgeRuntime& bridge, WindowRules rules, std::function<void()> closed)
    : WindowHost(backend, bridge, std::move(rules), std::move(closed), backend.profile_folder()) {}

WindowHost::WindowHost(Backend& backend, BridgeRuntime& bridge, WindowRules rules, std::function<void()> closed,
                       const std::string& profile)
    : backend_(backend),
      bridge_(bridge),
      rules_(std::move(rules)),
      on_closed_(std::move(closed)),
      recovery_(*this, rules_.first_url, [this](std::string_view target) { return admitted(target); },
                rules_.no_connection_heading, engine_tells_answering()),
      files_(system_download_files(in_profile(profile, "downloads"))),
      downloads_(*this, *files_),
      place_file_(plain_label(rules_.label)
                      ? in_profile(profile, "window-" + rules_.label + ".place")
                      : "") {}

std::optional<WindowPlace> WindowHost::saved_place() const {
    if (place_file_.empty()) return std::nullopt;
    std::ifstream file(std::filesystem::path(std::u8string(place_file_.begin(), place_file_.end())),
                       std::ios::binary);
    // More than a place's line is no place.
    char text[128];
    file.read(text, sizeof text);
    return read_window_place(std::string_view(text, static_cast<std::size_t>(file.gcount())));
}

// Every download still under way is cancelled and its files removed.
WindowHost::~WindowHost() { downloads_.closed(); }

void WindowHost::come_forward() {
    if (window_) window_->come_forward();
}

bool WindowHost::admitted(std::string_view target) const {
    return !rules_.navigation_test || rules_.navigation_test(target);
}

bool WindowHost::allow_navigation(const PageRequest& request) {
    if (admitted(request.target)) return true;
    consider_link_out(request);
    return false;
}

// A new window never opens; one for the window's own pages stays refused.
void WindowHost::new_window_requested(const PageRequest& request) {
    if (!admitted(request.target)) consider_link_out(request);
}

// A refused request the user started goes to their browser: one per gesture.
// A page that asks again at once (a click's handler opening a window beside
// the link's own navigation) asks within the same gesture; the engines do
// not say which gesture a request belongs to, so a second counts as one.
void WindowHost::consider_link_out(const PageRequest& request) {
    if (!request.by_user || gesture_spent_) return;
    auto address = link_out(request.target, rules_.asset_base);
    if (!address) return;
    gesture_spent_ = true;
    backend_.after(gesture_lasts, [this] { gesture_spent_ = false; });
    backend_.hand_over(*address);
}

// Calls dropped for a wrong key cost a counter: at most one line a second.
std::optional<BridgeReply> WindowHost::page_message(std::string_view document_url, std::string_view message) {
    auto outcome = answer_page_message(bridge_, {document_url, rules_.label, rules_.label}, message);
    if (auto* reply = std::get_if<BridgeReply>(&outcome)) return std::move(*reply);
    count_dropped(std::get<Dropped>(outcome));
    return std::nullopt;
}

void WindowHost::count_dropped(const Dropped& call) {
    if (auto line = dropped_.drop(call.diagnostic)) write_line(*line);
    if (dropped_.waiting() && !telling_) {
        telling_ = true;
        backend_.after(std::chrono::milliseconds(250), [this] { tell_overdue(); });
    }
}

void WindowHost::tell_overdue() {
    if (auto line = dropped_.overdue()) write_line(*line);
    if (dropped_.waiting()) backend_.after(std::chrono::milliseconds(250), [this] { tell_overdue(); });
    else telling_ = false;
}

void WindowHost::committed(std::string_view url) {
    recovery_.committed(url);
    downloads_.page_changed();
}

void WindowHost::own_page_committed() { downloads_.page_changed(); }

void WindowHost::load_failed(std::string_view url, ConnectionFailure failure) { recovery_.load_failed(url, failure); }
void WindowHost::process_ended() { recovery_.process_ended(); }
void WindowHost::responsive(bool answers) { recovery_.responsive(answers); }
void WindowHost::network_back() { recovery_.network_back(); }

void WindowHost::download_started(DownloadId id, std::string_view suggested_name) {
    downloads_.started(id, suggested_name);
}

void WindowHost::download_finished(DownloadId id, std::uint64_t received, std::optional<std::uint64_t> announced) {
    downloads_.finished(id, received, announced);
}

void WindowHost::download_failed(DownloadId id, std::optional<SaveFailure> why) { downloads_.failed(id, why); }

void WindowHost::notice_answered(int answer) {
    switch (shown_) {
    case Owner::recovery:
        if (answer != Notice::closed) recovery_.chosen(static_cast<RecoveryChoice>(answer));
        return;
    case Owner::downloads:
        downloads_.chosen(static_cast<DownloadChoice>(answer));
        return;
    case Owner::none:
        return;
    }
}

void WindowHost::placed(const WindowPlace& place) {
    place_ = place;
    if (std::exchange(saving_, true)) return;
    backend_.after(place_saved_every, [this] {
        saving_ = false;
        save_place();
    });
}

// The profile folder may not be made yet (WebView2 makes it with its first
// web view's data); inside the user's own data folder, it is theirs alone.
void WindowHost::save_place() {
    if (!place_ || place_file_.empty()) return;
    const std::filesystem::path file(std::u8string(place_file_.begin(), place_file_.end()));
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    system::replace_file(place_file_, write_window_place(*std::exchange(place_, std::nullopt)));
}

// The engine's downloads outlive the window: they are cancelled while it
// can still be asked. Then nothing more is asked of it, and nothing under
// way for it (a wake, a probe, a timer) does anything.
void WindowHost::closed() {
    save_place();
    downloads_.closed();
    window_ = nullptr;
    wake_.reset();
    if (on_closed_) std::exchange(on_closed_, nullptr)();
}

void WindowHost::load(const std::string& url) {
    if (window_) window_->load(url);
}

void WindowHost::show_page(const std::string& html, const std::string& url) {
    if (window_) window_->show_own_page(html, url);
}

void WindowHost::end_page_process() {
    if (window_) window_->end_page_process();
}

// A wake replaces the one asked for before.
void WindowHost::wake_after(std::chrono::milliseconds delay) {
    if (!window_) return;
    wake_ = std::make_shared<int>();
    backend_.after(delay, [this, wake = std::weak_ptr<int>(wake_)] {
        if (!wake.expired()) recovery_.wake();
    });
}

// One at a time, however slowly a probe fails.
void WindowHost::probe(const std::string& url) {
    if (!window_ || std::exchange(probing_, true)) return;
    backend_.probe(url, [this](bool accepted) {
        probing_ = false;
        if (window_) recovery_.probed(accepted);
    });
}

DownloadFolder WindowHost::download_folder() { return backend_.download_folder(); }

void WindowHost::save(DownloadId id, const std::string& path) {
    if (window_) window_->save_download(id, path);
}

void WindowHost::cancel(DownloadId id) {
    if (window_) window_->cancel_download(id);
}

void WindowHost::open_folder(const std::string& folder) {
    if (window_) window_->open_folder(folder);
}

void WindowHost::show_recovery_notice(const Notice& notice) { set_notice(Owner::recovery, notice); }
void WindowHost::hide_recovery_notice() { set_notice(Owner::recovery, std::nullopt); }
void WindowHost::show_notice(const Notice& notice) { set_notice(Owner::downloads, notice); }
void WindowHost::hide_notice() { set_notice(Owner::downloads, std::nullopt); }

// The window shows recovery's notice if it has one, else the downloads'.
// A notice that stays on top is not drawn again.
void WindowHost::set_notice(Owner owner, std::optional<Notice> notice) {
    (owner == Owner::recovery ? recovery_notice_ : download_notice_) = std::move(notice);
    const Owner top = recovery_notice_ ? Owner::recovery : download_notice_ ? Owner::downloads : Owner::none;
    if (top == shown_ && top != owner) return;
    const Owner was = std::exchange(shown_, top);
    if (!window_) return;
    if (top == Owner::none) {
        if (was != Owner::none) window_->hide_notice();
        return;
    }
    window_->show_notice(top == Owner::recovery ? *recovery_notice_ : *download_notice_);
}

}  // namespace platform
