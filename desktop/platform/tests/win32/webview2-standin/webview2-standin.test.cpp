// The stand-in runtime as the backend meets it: loaded from a copy of the
// DLL, driven through its entry point and the caller's message loop. Each
// test loads its own copy, since the DLL reads its environment once.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "com.h"

namespace {

using platform::win32::ComPtr;
using nlohmann::json;

using EnvironmentCompleted = platform::win32::Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerCompleted = platform::win32::Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using ResourceRequested = platform::win32::Handler<ICoreWebView2WebResourceRequestedEventHandler>;
using NavigationStarting = platform::win32::Handler<ICoreWebView2NavigationStartingEventHandler>;
using NewWindowRequested = platform::win32::Handler<ICoreWebView2NewWindowRequestedEventHandler>;
using MessageReceived = platform::win32::Handler<ICoreWebView2WebMessageReceivedEventHandler>;


// Copies a callee-allocated string into a std::wstring and frees it with CoTaskMemFree, so each
// string a get_* method hands out must pass through here once; a null pointer gives an empty
// string.
std::wstring take(LPWSTR text) {
    std::wstring copy = text ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

// The options a backend passes; only their getters are read.
class Options : public platform::win32::ComObject<ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return platform::win32::hand_out(L"--lang=tr --flag", value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return platform::win32::hand_out(L"tr-TR", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return platform::win32::hand_out(L"120.0.0.0", value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    // Reaches the log as single_sign_on true, which the creation test checks.
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
};

// Runs the thread's message loop until the condition holds, for at most the time given.
bool pump_until(const std::function<bool()>& condition, DWORD milliseconds = 5000) {
    // GetTickCount is unsigned, so the subtraction still gives the elapsed time if the counter
    // wraps.
    DWORD start = GetTickCount();
    while (!condition()) {
        // Returns false on timeout; callers that only want the loop run for a while pass a
        // condition that is never true and ignore the result.
        if (GetTickCount() - start > milliseconds) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Waits up to 10 ms for new input instead of spinning, but only when the condition still
        // fails after the drain.
        if (!condition()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// A copy of the DLL under its own name, loaded with its own environment.
class StandIn {
public:
    StandIn(const std::wstring& name, const std::vector<std::pair<const wchar_t*, std::wstring>>& variables,
            const std::string& script = "") {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // One shared folder; each test's copy, log and script are told apart by name.
        std::wstring folder = std::wstring(temp) + L"webview2-standin-tests";
        CreateDirectoryW(folder.c_str(), nullptr);
        // Names must differ between tests in one process: loading a path already loaded returns
        // the old module, which has already read its environment, and copying onto a loaded DLL
        // fails.
        path_ = folder + L"\\" + name + L".dll";
        log_path_ = folder + L"\\" + name + L".log";
        std::wstring script_path = folder + L"\\" + name + L".script";
        // Removes an earlier run's log, so log() and find() see only this copy's records.
        DeleteFileW(log_path_.c_str());
        // Writes the script file even when it is empty, so the variable below always names an
        // existing file.
        std::ofstream(std::filesystem::path(script_path), std::ios::binary) << script;

        // Path of the built DLL, given as a macro; its forward slashes are turned into backslashes
        // for the Win32 calls.
        std::wstring built = WEBVIEW2_STANDIN_DLL;
        for (wchar_t& c : built)
            if (c == L'/') c = L'\\';
        // FALSE lets the copy overwrite one left by an earlier run.
        EXPECT_TRUE(CopyFileW(built.c_str(), path_.c_str(), FALSE));

        // The process environment outlives each test, so variables an earlier StandIn set are
        // cleared before this one loads.
        for (const wchar_t* unset : {L"WEBVIEW2_STANDIN_SETTINGS", L"WEBVIEW2_STANDIN_FAIL"})
            SetEnvironmentVariableW(unset, nullptr);
        SetEnvironmentVariableW(L"WEBVIEW2_STANDIN_LOG", log_path_.c_str());
        SetEnvironmentVariableW(L"WEBVIEW2_STANDIN_SCRIPT", script_path.c_str());
        // The caller's variables are set last and before LoadLibraryW, so they override the
        // defaults and the DLL sees them when it reads its environment.
        for (const auto& [variable, value] : variables) SetEnvironmentVariableW(variable, value.c_str());

        module_ = LoadLibraryW(path_.c_str());
        EXPECT_NE(module_, nullptr);
        // The detour through void* converts the FARPROC to the entry point's function type.
        create_ = reinterpret_cast<platform::win32::CreateCoreWebView2EnvironmentWithOptionsFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "CreateCoreWebView2EnvironmentWithOptions")));
        EXPECT_NE(create_, nullptr);
    }

    HMODULE module() const { return module_; }

    HRESULT create(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        ComPtr<Options> options(new Options);
        // Fixed folders and options whose values the creation test then looks for in the log.
        return create_(L"C:\\runtime", L"C:\\data", options.Get(), handler);
    }

    // The environment, once the loop has delivered it.
    ComPtr<ICoreWebView2Environment> environment() {
        ComPtr<ICoreWebView2Environment> environment;
        // The handler only stores the environment; completion arrives from the message loop, so
        // the pump below is what delivers it.
        EXPECT_EQ(
            create(ComPtr<EnvironmentCompleted>(new EnvironmentCompleted([&](HRESULT, ICoreWebView2Environment* e) {
                       environment = e;
                       return S_OK;
                   })).Get()),
            S_OK);
        EXPECT_TRUE(pump_until([&] { return environment != nullptr; }));
        return environment;
    }

    std::vector<json> log() const {
        std::vector<json> records;
        std::ifstream file(std::filesystem::path(log_path_), std::ios::binary);
        // Each log line holds one JSON object; json::parse throws on a line that is not one.
        for (std::string line; std::getline(file, line);) records.push_back(json::parse(line));
        return records;
    }

    // The first record with that call or event, or null.
    json find(const std::string& key, const std::string& name) const {
        // value(key, "") gives "" for a record without the key, so records of the other kind never
        // match.
        for (const json& record : log())
            if (record.value(key, "") == name) return record;
        // Callers index the result directly; indexing a null json through the non-const operator[]
        // gives null rather than throwing.
        return nullptr;
    }

private:
    std::wstring path_;
    std::wstring log_path_;
    HMODULE module_ = nullptr;
    platform::win32::CreateCoreWebView2EnvironmentWithOptionsFunction create_ = nullptr;
};

ComPtr<ICoreWebView2Controller> make_controller(ICoreWebView2Environment* environment, HWND parent) {
    ComPtr<ICoreWebView2Controller> controller;
    EXPECT_EQ(environment->CreateCoreWebView2Controller(
                  parent, ComPtr<ControllerCompleted>(new ControllerCompleted([&](HRESULT, ICoreWebView2Controller* c) {
                              controller = c;
                              return S_OK;
                          })).Get()),
              S_OK);
    // Like environment(), waits on the loop for the completion handler to store the controller.
    EXPECT_TRUE(pump_until([&] { return controller != nullptr; }));
    return controller;
}

// A parent window; message-only, since Wine shows no other without a display.
HWND make_window() {
    // A STATIC window needs no class of its own to be registered.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsWindow(window));
    return window;
}

TEST(WebView2StandIn, CompletesCreationFromTheLoopWithTheCallersOptions) {
    StandIn stand_in(L"creation", {});
    // Set only after create returns; the handler copies its negation, so a completion made inside
    // create would show as completed_before_return true.
    bool returned = false;
    bool completed_before_return = false;
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
    auto handler = ComPtr<EnvironmentCompleted>(new EnvironmentCompleted([&](HRESULT hr, ICoreWebView2Environment* e) {
        completed_before_return = !returned;
        result = hr;
        environment = e;
        return S_OK;
    }));
    ASSERT_EQ(stand_in.create(handler.Get()), S_OK);
    returned = true;
    ASSERT_TRUE(pump_until([&] { return environment != nullptr; }));
    EXPECT_FALSE(completed_before_return);
    EXPECT_EQ(result, S_OK);

    json created = stand_in.find("call", "CreateEnvironment");
    EXPECT_EQ(created["entry"], "loader");
    EXPECT_EQ(created["browser_folder"], "C:\\runtime");
    EXPECT_EQ(created["user_data_folder"], "C:\\data");
    EXPECT_EQ(created["arguments"], "--lang=tr --flag");
    EXPECT_EQ(created["language"], "tr-TR");
    EXPECT_EQ(created["target_version"], "120.0.0.0");
    EXPECT_EQ(created["single_sign_on"], true);
    // The module path in the log ends with this test's copy name, showing the record came from
    // this copy.
    std::string module = created["module"];
    EXPECT_TRUE(module.ends_with("\\creation.dll")) << module;

    LPWSTR version = nullptr;
    ASSERT_EQ(environment->get_BrowserVersionString(&version), S_OK);
    EXPECT_EQ(take(version), L"0.0.0.0-standin");

    HWND parent = make_window();
    ComPtr<ICoreWebView2Controller> controller = make_controller(environment.Get(), parent);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(stand_in.find("call", "CreateCoreWebView2Controller")["parent_is_window"], true);
    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controller->get_CoreWebView2(&web_view), S_OK);
    LPWSTR source = nullptr;
    ASSERT_EQ(web_view->get_Source(&source), S_OK);
    EXPECT_EQ(take(source), L"about:blank");
    // Closes before destroying the parent, so the Close record sees a live parent.
    controller->Close();
    DestroyWindow(parent);

    // An installed runtime's entry point takes the options as IUnknown.
    using Embedded = HRESULT(STDAPICALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    auto embedded = reinterpret_cast<Embedded>(
        reinterpret_cast<void*>(GetProcAddress(stand_in.module(), "CreateWebViewEnvironmentWithOptionsInternal")));
    ASSERT_NE(embedded, nullptr);
    // Cleared so the pump below waits for the second environment rather than finding the first.
    environment = nullptr;
    returned = false;
    ComPtr<Options> options(new Options);
    // The arguments true and 1 show up in the log as check_running_instance and runtime_type.
    ASSERT_EQ(embedded(true, 1, L"C:\\data2", options.Get(), handler.Get()), S_OK);
    returned = true;
    ASSERT_TRUE(pump_until([&] { return environment != nullptr; }));
    EXPECT_FALSE(completed_before_return);
    std::vector<json> log = stand_in.log();
    // Searched from the back because the log also holds the first creation's record, which find()
    // would return.
    auto last = std::find_if(log.rbegin(), log.rend(),
                             [](const json& r) { return r.value("call", "") == "CreateEnvironment"; });
    ASSERT_NE(last, log.rend());
    EXPECT_EQ((*last)["entry"], "embedded");
    EXPECT_EQ((*last)["check_running_instance"], true);
    EXPECT_EQ((*last)["runtime_type"], 1);
    EXPECT_EQ((*last)["user_data_folder"], "C:\\data2");
    EXPECT_EQ((*last)["arguments"], "--lang=tr --flag");
    // This entry point takes no browser folder, so the record has no such key.
    EXPECT_FALSE(last->contains("browser_folder"));
}

TEST(WebView2StandIn, OffersSettingsInterfacesUpToTheLimit) {
    // Ordered by version, so versions[v - 1] is ICoreWebView2Settings v.
    const IID versions[] = {
        __uuidof(ICoreWebView2Settings),  __uuidof(ICoreWebView2Settings2), __uuidof(ICoreWebView2Settings3),
        __uuidof(ICoreWebView2Settings4), __uuidof(ICoreWebView2Settings5), __uuidof(ICoreWebView2Settings6),
        __uuidof(ICoreWebView2Settings7), __uuidof(ICoreWebView2Settings8), __uuidof(ICoreWebView2Settings9),
    };
    HWND parent = make_window();
    // The lowest, a middle and the highest limit.
    for (int limit : {1, 4, 9}) {
        SCOPED_TRACE(limit);
        // A distinct name per limit, since each copy reads WEBVIEW2_STANDIN_SETTINGS once at load.
        StandIn stand_in(L"settings" + std::to_wstring(limit),
                         {{L"WEBVIEW2_STANDIN_SETTINGS", std::to_wstring(limit)}});
        ComPtr<ICoreWebView2Controller> controller = make_controller(stand_in.environment().Get(), parent);
        ComPtr<ICoreWebView2> web_view;
        ASSERT_EQ(controller->get_CoreWebView2(&web_view), S_OK);
        ComPtr<ICoreWebView2Settings> settings;
        ASSERT_EQ(web_view->get_Settings(&settings), S_OK);
        // With limit 4, for example, versions 1 to 4 give S_OK and 5 to 9 give E_NOINTERFACE.
        for (int version = 1; version <= 9; ++version) {
            ComPtr<IUnknown> offered;
            EXPECT_EQ(settings->QueryInterface(versions[version - 1], &offered),
                      version <= limit ? S_OK : E_NOINTERFACE)
                << "ICoreWebView2Settings" << version;
        }

        // Stored values win over the documented defaults.
        BOOL value = FALSE;
        ASSERT_EQ(settings->put_IsScriptEnabled(FALSE), S_OK);
        settings->get_IsScriptEnabled(&value);
        EXPECT_FALSE(value);
        // IsStatusBarEnabled was never put, so it reports TRUE, although value still held FALSE
        // from the call before.
        settings->get_IsStatusBarEnabled(&value);
        EXPECT_TRUE(value);
        // Each settings setter leaves a log record with the value it got.
        EXPECT_EQ(stand_in.find("call", "Settings.put_IsScriptEnabled")["value"], false);
        controller->Close();
    }
    DestroyWindow(parent);
}

TEST(WebView2StandIn, FailsTheNamedCreationWithAccessDenied) {
    for (std::wstring creation : {L"environment", L"controller"}) {
        SCOPED_TRACE(std::string(creation.begin(), creation.end()));
        StandIn stand_in(L"fail-" + creation, {{L"WEBVIEW2_STANDIN_FAIL", creation}});
        HRESULT result = S_OK;
        // A sentinel that is neither null nor a real object, so the pump can tell a delivered null
        // from no completion yet.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        ComPtr<ICoreWebView2Environment> environment;
        auto on_environment =
            ComPtr<EnvironmentCompleted>(new EnvironmentCompleted([&](HRESULT hr, ICoreWebView2Environment* e) {
                result = hr;
                object = e;
                environment = e;
                return S_OK;
            }));
        ASSERT_EQ(stand_in.create(on_environment.Get()), S_OK);
        ASSERT_TRUE(pump_until([&] { return object != reinterpret_cast<IUnknown*>(1); }));
        // To reach the controller failure, the environment must first be created successfully.
        if (creation == L"controller") {
            ASSERT_EQ(result, S_OK);
            // Reset so the next pump waits for the controller's completion, not the environment's.
            object = reinterpret_cast<IUnknown*>(1);
            HWND parent = make_window();
            ASSERT_EQ(
                environment->CreateCoreWebView2Controller(
                    parent,
                    ComPtr<ControllerCompleted>(new ControllerCompleted([&](HRESULT hr, ICoreWebView2Controller* c) {
                        result = hr;
                        object = c;
                        return S_OK;
                    })).Get()),
                S_OK);
            ASSERT_TRUE(pump_until([&] { return object != reinterpret_cast<IUnknown*>(1); }));
            DestroyWindow(parent);
        }
        // In both cases the named creation completes with E_ACCESSDENIED and a null object.
        EXPECT_EQ(result, E_ACCESSDENIED);
        EXPECT_EQ(object, nullptr);
    }
}

TEST(WebView2StandIn, CloseLogsWhetherTheParentLivesAndEndsTheController) {
    StandIn stand_in(L"close", {});
    // One environment serves both iterations, so the log holds both controllers' records.
    ComPtr<ICoreWebView2Environment> environment = stand_in.environment();
    for (bool parent_alive : {true, false}) {
        SCOPED_TRACE(parent_alive);
        HWND parent = make_window();
        ComPtr<ICoreWebView2Controller> controller = make_controller(environment.Get(), parent);
        ComPtr<ICoreWebView2> web_view;
        ASSERT_EQ(controller->get_CoreWebView2(&web_view), S_OK);
        // With a dead parent the window is destroyed before Close, so the record logs parent_alive
        // false.
        if (!parent_alive) DestroyWindow(parent);
        ASSERT_EQ(controller->Close(), S_OK);
        if (parent_alive) DestroyWindow(parent);

        std::vector<json> log = stand_in.log();
        // Close's record is the last one, so nothing else was logged during Close.
        EXPECT_EQ(log.back(), json({{"call", "Close"}, {"parent_alive", parent_alive}}));
        // Each call after Close fails with ERROR_INVALID_STATE and leaves its own log record.
        EXPECT_EQ(controller->put_Bounds(RECT{0, 0, 10, 10}), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
        EXPECT_EQ(web_view->Navigate(L"https://app.test/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
        log = stand_in.log();
        // The last two records are the two calls just made, both marked after_close.
        EXPECT_EQ(log[log.size() - 2]["after_close"], true);
        EXPECT_EQ(log.back()["after_close"], true);
    }
}

// A script of a filtered request answered through a deferral, a request no
// filter asks for, a message and a line of nonsense.
TEST(WebView2StandIn, PlaysTheScriptAfterTheFirstNavigation) {
    // A line starting with # and a blank line are skipped, the end line stops the script, so the
    // last request never plays.
    StandIn stand_in(L"script", {},
                     "# the page asks for its document\n"
                     "request https://app.test/index.html\n"
                     "\n"
                     "request https://elsewhere.test/\n"
                     "message https://app.test/ hello \"world\" \xC3\xBC\n"
                     "jump around\n"
                     "end\n"
                     "request https://app.test/never\n");
    HWND parent = make_window();
    ComPtr<ICoreWebView2Environment> environment = stand_in.environment();
    ComPtr<ICoreWebView2Controller> controller = make_controller(environment.Get(), parent);
    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controller->get_CoreWebView2(&web_view), S_OK);

    // Kept past the handler's return so the response can be put once the test is ready.
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> pending;
    ComPtr<ICoreWebView2Deferral> deferral;
    std::vector<std::wstring> requested;
    EventRegistrationToken token;
    ASSERT_EQ(
        web_view->add_WebResourceRequested(
            ComPtr<ResourceRequested>(new ResourceRequested([&](ICoreWebView2*,
                                                                ICoreWebView2WebResourceRequestedEventArgs* args) {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                args->get_Request(&request);
                LPWSTR uri = nullptr;
                request->get_Uri(&uri);
                requested.push_back(take(uri));
                pending = args;
                return args->GetDeferral(&deferral);
            })).Get(),
            &token),
        S_OK);
    std::vector<std::pair<std::wstring, std::wstring>> messages;
    std::wstring message_json;
    ASSERT_EQ(web_view->add_WebMessageReceived(
                  ComPtr<MessageReceived>(new MessageReceived([&](ICoreWebView2*,
                                                                  ICoreWebView2WebMessageReceivedEventArgs* args) {
                      LPWSTR source = nullptr, text = nullptr, as_json = nullptr;
                      args->get_Source(&source);
                      args->TryGetWebMessageAsString(&text);
                      args->get_WebMessageAsJson(&as_json);
                      messages.emplace_back(take(source), take(text));
                      message_json = take(as_json);
                      return S_OK;
                  })).Get(),
                  &token),
              S_OK);
    // Added before Navigate, so the first scripted request already matches the filter.
    ASSERT_EQ(web_view->AddWebResourceRequestedFilter(L"https://app.test/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/index.html"), S_OK);

    // The script waits on the deferral, however long the loop runs.
    ASSERT_TRUE(pump_until([&] { return deferral != nullptr; }));
    // Runs the loop 300 ms more; nothing after the request may play while the deferral is open.
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(messages.empty());
    // No response event is logged while the request waits.
    EXPECT_EQ(stand_in.find("event", "response"), nullptr);
    EXPECT_EQ(requested, std::vector<std::wstring>{L"https://app.test/index.html"});

    const char body[] = "<p>hi</p>";
    // sizeof body - 1 leaves out the terminating NUL, so the body is exactly the nine characters
    // of the tag.
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body), sizeof body - 1);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    // Headers are one string with CRLF between lines; the log splits them into name and value
    // pairs.
    ASSERT_EQ(environment->CreateWebResourceResponse(stream, 200, L"OK",
                                                     L"Content-Type: text/html\r\nX-Frame-Options: DENY", &response),
              S_OK);
    stream->Release();
    ASSERT_EQ(pending->put_Response(response.Get()), S_OK);
    ASSERT_EQ(deferral->Complete(), S_OK);
    // script-done marks the end of playing, so every later check reads a full log.
    ASSERT_TRUE(pump_until([&] { return stand_in.find("event", "script-done") != nullptr; }));

    json answered = stand_in.find("event", "response");
    EXPECT_EQ(answered["uri"], "https://app.test/index.html");
    EXPECT_EQ(answered["status"], 200);
    EXPECT_EQ(answered["reason"], "OK");
    EXPECT_EQ(answered["headers"], json::parse(R"([["Content-Type","text/html"],["X-Frame-Options","DENY"]])"));
    EXPECT_EQ(answered["body_base64"], "PHA+aGk8L3A+");
    EXPECT_EQ(answered["deferred"], true);
    EXPECT_EQ(answered["response_set_on_ui_thread"], true);

    // The filtered request is logged as a response instead, so the first request record is the
    // unfiltered one.
    EXPECT_EQ(stand_in.find("event", "request"),
              json({{"event", "request"}, {"uri", "https://elsewhere.test/"}, {"filtered", false}}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, L"https://app.test/");
    EXPECT_EQ(messages[0].second, L"hello \"world\" \u00FC");
    // The JSON form wraps the same text in quotes and escapes its inner quotes.
    EXPECT_EQ(message_json, L"\"hello \\\"world\\\" \u00FC\"");
    EXPECT_EQ(stand_in.find("event", "message")["source"], "https://app.test/");
    // A line the script does not understand is logged with its text.
    EXPECT_EQ(stand_in.find("event", "bad-script-line")["line"], "jump around");
    // Still one: the unfiltered request never reached the handler, and the request after end never
    // played.
    EXPECT_EQ(requested.size(), 1u);

    controller->Close();
    DestroyWindow(parent);
}

// Navigations the caller cancels or lets through, new windows it handles
// (later, through a deferral) or leaves to the runtime, the user's among
// them and a frame's, then the user's close.
TEST(WebView2StandIn, PlaysNavigationsNewWindowsAndClose) {
    // user wait 50 is no valid line, and focus comes after close, so it stays unplayed.
    StandIn stand_in(L"navigation", {},
                     "navigate https://blocked.test/\n"
                     "redirect https://app.test/next\n"
                     "user navigate https://app.test/clicked\n"
                     "user redirect https://app.test/moved\n"
                     "new-window https://popup.test/\n"
                     "user new-window-from-frame https://framed.test/\n"
                     "user new-window https://handled.test/\n"
                     "user wait 50\n"
                     "wait 50\n"
                     "close\n"
                     "focus\n");
    HWND parent = make_window();
    ComPtr<ICoreWebView2Controller> controller = make_controller(stand_in.environment().Get(), parent);
    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controller->get_CoreWebView2(&web_view), S_OK);

    // Each navigation's address, whether redirected, whether the user's.
    std::vector<std::tuple<std::wstring, BOOL, BOOL>> navigations;
    EventRegistrationToken token;
    web_view->add_NavigationStarting(
        ComPtr<NavigationStarting>(new NavigationStarting([&](ICoreWebView2*,
                                                              ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            BOOL redirected = FALSE, by_user = FALSE;
            args->get_Uri(&uri);
            args->get_IsRedirected(&redirected);
            args->get_IsUserInitiated(&by_user);
            navigations.emplace_back(take(uri), redirected, by_user);
            // Cancels only the blocked address; the others go through to completion.
            if (std::get<0>(navigations.back()).starts_with(L"https://blocked.test")) args->put_Cancel(TRUE);
            return S_OK;
        })).Get(),
        &token);
    // Each new window's address, whether the user's, and its frame's kind
    // and whether that frame has a parent, read through the later interfaces.
    std::vector<std::tuple<std::wstring, BOOL, COREWEBVIEW2_FRAME_KIND, bool>> new_windows;
    ComPtr<ICoreWebView2Deferral> deferral;
    web_view->add_NewWindowRequested(
        ComPtr<NewWindowRequested>(new NewWindowRequested([&](ICoreWebView2*,
                                                              ICoreWebView2NewWindowRequestedEventArgs* args) {
            LPWSTR uri = nullptr;
            BOOL by_user = FALSE;
            args->get_Uri(&uri);
            args->get_IsUserInitiated(&by_user);
            // Frame details come only through the later interfaces.
            ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
            ComPtr<ICoreWebView2FrameInfo> frame, parent;
            ComPtr<ICoreWebView2FrameInfo2> frame2;
            COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
            EXPECT_EQ(args->QueryInterface(IID_PPV_ARGS(&args3)), S_OK);
            EXPECT_EQ(args3->get_OriginalSourceFrameInfo(&frame), S_OK);
            EXPECT_EQ(frame.As(&frame2), S_OK);
            frame2->get_FrameKind(&kind);
            frame2->get_ParentFrameInfo(&parent);
            new_windows.emplace_back(take(uri), by_user, kind, parent != nullptr);
            // Only handled.test is taken over by this handler; the others are left to the runtime.
            if (std::get<0>(new_windows.back()) != L"https://handled.test/") return S_OK;
            args->put_Handled(TRUE);
            // The deferral holds the script at this new window until the test completes it.
            return args->GetDeferral(&deferral);
        })).Get(),
        &token);
    // The caller's first navigation, which then starts the script.
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);

    ASSERT_TRUE(pump_until([&] { return deferral != nullptr; }));
    // 200 ms more of the loop; close must not play while the deferral is open.
    pump_until([] { return false; }, 200);
    EXPECT_EQ(stand_in.find("event", "close"), nullptr);
    ASSERT_EQ(deferral->Complete(), S_OK);
    ASSERT_TRUE(pump_until([&] { return stand_in.find("event", "script-done") != nullptr; }));

    // The caller's navigation comes first, with neither flag; the redirect and user prefixes set
    // IsRedirected and IsUserInitiated.
    EXPECT_EQ(navigations, (std::vector<std::tuple<std::wstring, BOOL, BOOL>>{
                               {L"https://app.test/", FALSE, FALSE},
                               {L"https://blocked.test/", FALSE, FALSE},
                               {L"https://app.test/next", TRUE, FALSE},
                               {L"https://app.test/clicked", FALSE, TRUE},
                               {L"https://app.test/moved", TRUE, TRUE},
                           }));
    EXPECT_EQ(new_windows, (std::vector<std::tuple<std::wstring, BOOL, COREWEBVIEW2_FRAME_KIND, bool>>{
                               {L"https://popup.test/", FALSE, COREWEBVIEW2_FRAME_KIND_MAIN_FRAME, false},
                               {L"https://framed.test/", TRUE, COREWEBVIEW2_FRAME_KIND_IFRAME, true},
                               {L"https://handled.test/", TRUE, COREWEBVIEW2_FRAME_KIND_MAIN_FRAME, false},
                           }));
    LPWSTR source = nullptr;
    ASSERT_EQ(web_view->get_Source(&source), S_OK);
    // The cancelled navigation never moved the source; the last one let through did.
    EXPECT_EQ(take(source), L"https://app.test/moved");

    // Keeps only event records; call records such as CreateEnvironment are left out.
    std::vector<json> played;
    for (const json& record : stand_in.log())
        if (record.contains("event")) played.push_back(record);
    // A handled window is logged as not opened; unplayed 1 counts the focus line left after close.
    EXPECT_EQ(played, json::parse(R"([
        {"event":"navigation","uri":"https://app.test/","cancelled":false,"web_error_status":null},
        {"event":"navigation","uri":"https://blocked.test/","cancelled":true,"web_error_status":"OPERATION_CANCELED"},
        {"event":"navigation","uri":"https://app.test/next","cancelled":false,"web_error_status":null,
         "redirect":true},
        {"event":"navigation","uri":"https://app.test/clicked","cancelled":false,"web_error_status":null,
         "user":true},
        {"event":"navigation","uri":"https://app.test/moved","cancelled":false,"web_error_status":null,
         "redirect":true,"user":true},
        {"event":"new-window","uri":"https://popup.test/","handled":false,"new_window_set":false,"opened":true},
        {"event":"new-window","uri":"https://framed.test/","handled":false,"new_window_set":false,"opened":true,
         "user":true,"from_frame":true},
        {"event":"new-window","uri":"https://handled.test/","handled":true,"new_window_set":false,"opened":false,
         "user":true},
        {"event":"bad-script-line","line":"user wait 50"},
        {"event":"close"},
        {"event":"script-done","unplayed":1}
    ])")
                          .get<std::vector<json>>());
    // The close reaches the parent as the user's would.
    EXPECT_TRUE(pump_until([&] { return !IsWindow(parent); }));
    // Close is called after the parent is gone, as in the dead-parent case of the close test.
    controller->Close();
}

}  // namespace
