// The events the stand-in raises: the caller's navigations and the lines of
// the test's script, one at a time, each from the UI thread's loop. The script is
// read as it grows (the test may append to it while the caller runs) and ends
// at "close" or "end".
#include <charconv>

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

void play_new_window(ComPtr<WebView> web_view, const std::wstring& uri, Done done) {
    auto args = make<NewWindowRequestedArgs>(uri);
    for (auto& handler : web_view->events().all<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested"))
        handler->Invoke(web_view.Get(), args.Get());
    args->then([args, uri, done] {
        // Unhandled and given no web view, the runtime opens its own popup.
        log({{"event", "new-window"},
             {"uri", utf8(uri.c_str())},
             {"handled", args->handled()},
             {"new_window_set", args->new_window_set()},
             {"opened", !args->handled() && !args->new_window_set()}});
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

// Plays one line; false when the script ends with it.
bool play_line(ComPtr<WebView> web_view, const std::string& line, Done done) {
    auto [command, rest] = split(line);
    int width = 0, height = 0, milliseconds = 0;
    if ((command == "navigate" || command == "redirect") && !rest.empty()) {
        play_navigation(web_view, to_utf16(rest), command == "redirect", done);
    } else if (command == "new-window" && !rest.empty()) {
        play_new_window(web_view, to_utf16(rest), done);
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
    } else if (command == "wait" && parse_number(rest, milliseconds) && milliseconds >= 0) {
        post_after(unsigned(milliseconds), done);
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

void play_from(ComPtr<WebView> web_view, std::size_t index) {
    const auto lines = script_lines();
    if (index < lines.size() && lines[index] == "end") {
        log({{"event", "script-done"}, {"unplayed", lines.size() - index - 1}});
        return;
    }
    if (index >= lines.size()) {
        // The test may not have written the next event yet: look again soon.
        if (has_script()) post_after(50, [web_view, index] { play_from(web_view, index); });
        return;
    }
    if (play_line(web_view, lines[index], [web_view, index] {
            post([web_view, index] { play_from(web_view, index + 1); });
        }))
        return;
    log({{"event", "script-done"}, {"unplayed", lines.size() - index - 1}});
}

}  // namespace

void play_navigation(ComPtr<WebView> web_view, const std::wstring& uri, bool redirect, Done done) {
    auto args = make<NavigationStartingArgs>(uri, redirect);
    for (auto& handler : web_view->events().all<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting"))
        handler->Invoke(web_view.Get(), args.Get());
    json record{{"event", "navigation"}, {"uri", utf8(uri.c_str())}, {"cancelled", args->cancelled()}};
    if (redirect) record["redirect"] = true;
    log(record);
    if (!args->cancelled()) web_view->set_source(uri);
    done();
}

void play_script(ComPtr<WebView> web_view) {
    post([web_view] { play_from(web_view, 0); });
}

}  // namespace standin
