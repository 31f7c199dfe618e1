// The events the stand-in raises: the caller's navigations and the lines of
// the test's script, one at a time, each from the UI thread's loop. The script is
// read as it grows (the test may append to it while the caller runs) and ends
// at "close" or "end". Besides the runtime's events, it reads what the window
// shows around the web view and presses its buttons, as a user would.
#include <charconv>
#include <optional>
#include <tuple>
#include <vector>

#include "event_args.h"
#include "web_resource.h"
#include "web_view.h"

namespace standin {
namespace {

using Done = std::function<void()>;

bool parse_number(const std::string& text, int& number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// The first word and the rest after one space.
std::pair<std::string, std::string> split(const std::string& text) {
    std::size_t space = text.find(' ');
    if (space == std::string::npos) return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

bool to_network(const std::wstring& uri) { return uri.starts_with(L"https://") || uri.starts_with(L"http://"); }

// The script's events go to the newest web view.
ComPtr<WebView>& target() {
    static ComPtr<WebView> web_view;
    return web_view;
}

// The handlers are copied first: a browser that exits closes the web view,
// which lets them go.
void play_process_failed(ComPtr<WebView> web_view, COREWEBVIEW2_PROCESS_FAILED_KIND kind, const std::string& name) {
    auto handlers = web_view->events().all<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed");
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        end_browser();
        web_view->close();
    }
    log({{"event", "process-failed"}, {"kind", name}});
    auto args = make<ProcessFailedArgs>(kind);
    for (auto& handler : handlers) handler->Invoke(web_view.Get(), args.Get());
}

// What the window shows besides the web view (the stand-in draws nothing):
// the texts of its visible controls.
std::vector<HWND> visible_controls(HWND parent, const wchar_t* kind) {
    struct Search {
        const wchar_t* kind;
        std::vector<HWND> found;
    } search{kind, {}};
    EnumChildWindows(
        GetAncestor(parent, GA_ROOT),
        [](HWND child, LPARAM data) {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (IsWindowVisible(child) && _wcsicmp(name, search->kind) == 0) search->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string text_of(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return utf8(text.c_str());
}

void play_notice(HWND parent) {
    json texts = json::array(), buttons = json::array();
    for (HWND text : visible_controls(parent, L"Static")) texts.push_back(text_of(text));
    for (HWND button : visible_controls(parent, L"Button")) buttons.push_back(text_of(button));
    log({{"event", "notice"}, {"texts", texts}, {"buttons", buttons}});
}

// As the user clicking the visible button of that label.
void play_press(HWND parent, const std::string& label) {
    for (HWND button : visible_controls(parent, L"Button")) {
        if (text_of(button) != label) continue;
        log({{"event", "pressed"}, {"label", label}, {"found", true}});
        SendMessageW(button, BM_CLICK, 0, 0);
        return;
    }
    log({{"event", "pressed"}, {"label", label}, {"found", false}});
}

void play_new_window(ComPtr<WebView> web_view, const std::wstring& uri, bool by_user, bool from_frame, Done done) {
    auto args = make<NewWindowRequestedArgs>(uri, by_user, from_frame);
    for (auto& handler : web_view->events().all<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested"))
        handler->Invoke(web_view.Get(), args.Get());
    args->then([args, uri, by_user, from_frame, done] {
        // Unhandled and given no web view, the runtime opens its own popup.
        json record{{"event", "new-window"},
                    {"uri", utf8(uri.c_str())},
                    {"handled", args->handled()},
                    {"new_window_set", args->new_window_set()},
                    {"opened", !args->handled() && !args->new_window_set()}};
        if (by_user) record["user"] = true;
        if (from_frame) record["from_frame"] = true;
        log(record);
        done();
    });
}

void play_request(ComPtr<WebView> web_view, const std::wstring& uri, Done done) {
    if (!web_view->filters(uri)) {
        log({{"event", "request"}, {"uri", utf8(uri.c_str())}, {"filtered", false}});
        done();
        return;
    }
    auto args = make<WebResourceRequestedArgs>(uri);
    for (auto& handler : web_view->events().all<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested"))
        handler->Invoke(web_view.Get(), args.Get());
    args->then([args, uri, done] {
        json record{{"event", "response"}, {"uri", utf8(uri.c_str())}, {"deferred", args->deferred()}};
        if (args->response()) {
            record.update(describe_response(args->response()));
            record["response_set_on_ui_thread"] = args->response_set_on_ui_thread();
        } else {
            // The runtime would go to the network.
            record["response"] = nullptr;
        }
        log(record);
        done();
    });
}

void play_message(ComPtr<WebView> web_view, const std::string& source, const std::string& text) {
    auto args = make<WebMessageReceivedArgs>(to_utf16(source), text);
    for (auto& handler : web_view->events().all<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived"))
        handler->Invoke(web_view.Get(), args.Get());
    log({{"event", "message"}, {"source", source}, {"text", text}});
}

void play_resize(HWND parent, int width, int height) {
    SetWindowPos(parent, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(parent, &client);
    log({{"event", "resized"}, {"client", {client.right - client.left, client.bottom - client.top}}});
}

// Plays one line; false when the script ends with it. "user" before a
// navigation or a new window plays it as the user's click or key
// (IsUserInitiated).
bool play_line(ComPtr<WebView> web_view, const std::string& line, Done done) {
    auto [command, rest] = split(line);
    const bool by_user = command == "user";
    if (by_user) std::tie(command, rest) = split(rest);
    int width = 0, height = 0, milliseconds = 0;
    if ((command == "navigate" || command == "redirect") && !rest.empty()) {
        play_navigation(web_view, to_utf16(rest), command == "redirect", by_user, done);
    } else if ((command == "new-window" || command == "new-window-from-frame") && !rest.empty()) {
        play_new_window(web_view, to_utf16(rest), by_user, command == "new-window-from-frame", done);
    } else if (by_user) {
        log({{"event", "bad-script-line"}, {"line", line}});
        done();
    } else if (command == "request" && !rest.empty()) {
        play_request(web_view, to_utf16(rest), done);
    } else if (command == "message" && !rest.empty()) {
        auto [source, text] = split(rest);
        play_message(web_view, source, text);
        done();
    } else if (command == "resize" && parse_number(split(rest).first, width) &&
               parse_number(split(rest).second, height)) {
        play_resize(web_view->parent(), width, height);
        done();
    } else if (command == "focus" && rest.empty()) {
        // As the user leaving the window and coming back to it.
        SetFocus(nullptr);
        SetFocus(web_view->parent());
        log({{"event", "focus"}});
        done();
    } else if (command == "process-failed" && process_failed_kind(rest)) {
        play_process_failed(web_view, *process_failed_kind(rest), rest);
        done();
    } else if (command == "unreachable" && web_error_status(rest)) {
        set_web_error(web_error_status(rest));
        log({{"event", "unreachable"}, {"web_error_status", rest}});
        done();
    } else if (command == "reachable" && rest.empty()) {
        set_web_error(std::nullopt);
        log({{"event", "reachable"}});
        done();
    } else if (command == "notice" && rest.empty()) {
        play_notice(web_view->parent());
        done();
    } else if (command == "press" && !rest.empty()) {
        play_press(web_view->parent(), rest);
        done();
    } else if (command == "wait" && parse_number(rest, milliseconds) && milliseconds >= 0) {
        post_after(unsigned(milliseconds), done);
    } else if (command == "minimise" && rest.empty()) {
        // As the user minimising the window.
        ShowWindow(GetAncestor(web_view->parent(), GA_ROOT), SW_MINIMIZE);
        log({{"event", "minimised"}});
        done();
    } else if (command == "window" && rest.empty()) {
        // Where the window is as the system sees it: minimised, in front.
        HWND root = GetAncestor(web_view->parent(), GA_ROOT);
        log({{"event", "window"}, {"minimised", IsIconic(root) != FALSE}, {"foreground", GetForegroundWindow() == root}});
        done();
    } else if (command == "close" && rest.empty()) {
        // As the user closing the window.
        log({{"event", "close"}});
        PostMessageW(GetAncestor(web_view->parent(), GA_ROOT), WM_CLOSE, 0, 0);
        return false;
    } else {
        log({{"event", "bad-script-line"}, {"line", line}});
        done();
    }
    return true;
}

void play_from(std::size_t index) {
    const auto lines = script_lines();
    if (index < lines.size() && lines[index] == "end") {
        log({{"event", "script-done"}, {"unplayed", lines.size() - index - 1}});
        return;
    }
    if (index >= lines.size()) {
        // The test may not have written the next event yet: look again soon.
        if (has_script()) post_after(50, [index] { play_from(index); });
        return;
    }
    if (play_line(target(), lines[index], [index] { post([index] { play_from(index + 1); }); })) return;
    log({{"event", "script-done"}, {"unplayed", lines.size() - index - 1}});
}

}  // namespace

void play_navigation(ComPtr<WebView> web_view, const std::wstring& uri, bool redirect, bool by_user, Done done) {
    auto args = make<NavigationStartingArgs>(uri, redirect, by_user);
    for (auto& handler : web_view->events().all<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting"))
        handler->Invoke(web_view.Get(), args.Get());
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error;
    if (args->cancelled()) error = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    else if (to_network(uri) && !web_view->filters(uri)) error = web_error();
    json record{{"event", "navigation"},
                {"uri", utf8(uri.c_str())},
                {"cancelled", args->cancelled()},
                {"web_error_status", error ? json(name_of(*error)) : json(nullptr)}};
    if (redirect) record["redirect"] = true;
    if (by_user) record["user"] = true;
    log(record);
    if (!args->cancelled()) web_view->set_source(uri);
    auto completed = make<NavigationCompletedArgs>(args->id(), error);
    for (auto& handler : web_view->events().all<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted"))
        handler->Invoke(web_view.Get(), completed.Get());
    done();
}

void play_script(ComPtr<WebView> web_view) {
    if (!target()) target() = web_view;
    post([] { play_from(0); });
}

void follow(ComPtr<WebView> web_view) { target() = std::move(web_view); }

}  // namespace standin
