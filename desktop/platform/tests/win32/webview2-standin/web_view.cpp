/*
 * Implements the WebView's interface methods by recording each call and then either answering it
 * at once or posting the work to run later. Navigation methods post a play_navigation run that
 * holds a reference to the view, and the first Navigate in the process also starts play_script
 * once that navigation completes. Event registrations go to events_, and filters_ holds the
 * resource filter patterns that filters() checks document URIs against. settings_ is created on
 * first request and shared afterwards. Every interface method passes closed_ along, and close()
 * sets it and clears events_.
 */
#include "web_view.h"

namespace standin {
namespace {

// A resource filter's URI pattern, where * matches any run of characters.
bool matches(const wchar_t* pattern, const wchar_t* text) {
    // Glob match on wide strings: literal characters must be equal, case included, and the pattern
    // must be used up exactly when the text is.
    if (*pattern == L'\0') return *text == L'\0';
    // A * first tries matching nothing, then swallows one character and tries again; for "a*c"
    // against "abc", the * takes "b" and the final c matches.
    if (*pattern == L'*') return matches(pattern + 1, text) || (*text && matches(pattern, text + 1));
    return *text == *pattern && matches(pattern + 1, text + 1);
}

// Same base64 encoding as for response bodies, but producing wide text. left counts the bytes
// still unread, so a left of 1 gives two digits and "=". group >> 18 needs no mask because group
// never exceeds 24 bits.
std::wstring base64(const std::string& bytes) {
    static constexpr wchar_t digits[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[group >> 18];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : L'=';
        out += left > 2 ? digits[group & 63] : L'=';
    }
    return out;
}

}  // namespace

// Sets closed_ before clearing events_; nothing else is reset, so filters_ and settings_ keep
// their values.
void WebView::close() {
    closed_ = true;
    events_.clear();
}

bool WebView::filters(const std::wstring& uri) const {
    for (const auto& [pattern, context] : filters_) {
        bool documents =
            context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        if (documents && matches(pattern.c_str(), uri.c_str())) return true;
    }
    return false;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    return call(closed_, {{"call", "get_Settings"}}, [&] {
        // The null check comes before the failure check, and a failed call leaves settings_ unset,
        // so a later call still creates it.
        if (!settings) return E_POINTER;
        if (failing("settings")) return E_ACCESSDENIED;
        // Created once and shared: every successful call returns the same object, with a reference
        // added by CopyTo.
        if (!settings_) settings_ = make_settings();
        return settings_.CopyTo(settings);
    });
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    return call(closed_, {{"call", "get_Source"}}, [&] { return hand_out(source_, uri); });
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    return call(closed_, {{"call", "Navigate"}, {"uri", text_or_null(uri)}}, [&] {
        if (!uri) return E_INVALIDARG;
        // The script starts once the caller has handled its first navigation.
        static bool first = true;
        // first is a function static, so only the first Navigate on any WebView in the process
        // starts the script; exchange reads it and clears it in one step.
        bool starts_script = std::exchange(first, false);
        // Holding a reference keeps the view alive until the posted work and its completion
        // callback have run, even if the caller releases it first.
        ComPtr<WebView> self(this);
        // The URI is copied into the lambda because the caller's string need not outlive this
        // call.
        post([self, target = std::wstring(uri), starts_script] {
            play_navigation(self, target, false, false, [self, starts_script] {
                if (starts_script) play_script(self);
            });
        });
        return S_OK;
    });
}

// The runtime shows the string as about:blank, after a navigation to its
// data: address.
HRESULT WebView::NavigateToString(LPCWSTR html) {
    return call(closed_, {{"call", "NavigateToString"}, {"html", text_or_null(html)}}, [&] {
        if (!html) return E_INVALIDARG;
        ComPtr<WebView> self(this);
        // The HTML is encoded as UTF-8 and then base64, so "hi" becomes
        // data:text/html;charset=utf-8;base64,aGk= as the navigation target.
        post([self, target = L"data:text/html;charset=utf-8;base64," + base64(utf8(html))] {
            // The empty callback means a string navigation never starts the script.
            play_navigation(self, target, false, false, [] {});
        });
        return S_OK;
    });
}

HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) {
    // Registration bookkeeping is left to events_, keyed by the event name; the matching remove_
    // method uses the same name.
    return events_.add(closed_, "NavigationStarting", handler, token);
}
HRESULT WebView::remove_NavigationStarting(EventRegistrationToken token) {
    return events_.remove(closed_, "NavigationStarting", token);
}
HRESULT WebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) {
    return events_.add(closed_, "ContentLoading", handler, token);
}
HRESULT WebView::remove_ContentLoading(EventRegistrationToken token) {
    return events_.remove(closed_, "ContentLoading", token);
}
HRESULT WebView::add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token) {
    return events_.add(closed_, "SourceChanged", handler, token);
}
HRESULT WebView::remove_SourceChanged(EventRegistrationToken token) {
    return events_.remove(closed_, "SourceChanged", token);
}
HRESULT WebView::add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) {
    // Unsupported events go through not_implemented with the method name rather than through
    // events_, so no handler is stored for them.
    return not_implemented(closed_, "add_HistoryChanged");
}
HRESULT WebView::remove_HistoryChanged(EventRegistrationToken) {
    return not_implemented(closed_, "remove_HistoryChanged");
}
HRESULT WebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                         EventRegistrationToken* token) {
    return events_.add(closed_, "NavigationCompleted", handler, token);
}
HRESULT WebView::remove_NavigationCompleted(EventRegistrationToken token) {
    return events_.remove(closed_, "NavigationCompleted", token);
}
HRESULT WebView::add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) {
    return not_implemented(closed_, "add_FrameNavigationStarting");
}
HRESULT WebView::remove_FrameNavigationStarting(EventRegistrationToken) {
    return not_implemented(closed_, "remove_FrameNavigationStarting");
}
HRESULT WebView::add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) {
    return not_implemented(closed_, "add_FrameNavigationCompleted");
}
HRESULT WebView::remove_FrameNavigationCompleted(EventRegistrationToken) {
    return not_implemented(closed_, "remove_FrameNavigationCompleted");
}
HRESULT WebView::add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*) {
    return not_implemented(closed_, "add_ScriptDialogOpening");
}
HRESULT WebView::remove_ScriptDialogOpening(EventRegistrationToken) {
    return not_implemented(closed_, "remove_ScriptDialogOpening");
}
HRESULT WebView::add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                         EventRegistrationToken* token) {
    return events_.add(closed_, "PermissionRequested", handler, token);
}
HRESULT WebView::remove_PermissionRequested(EventRegistrationToken token) {
    return events_.remove(closed_, "PermissionRequested", token);
}
HRESULT WebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) {
    return events_.add(closed_, "ProcessFailed", handler, token);
}
HRESULT WebView::remove_ProcessFailed(EventRegistrationToken token) {
    return events_.remove(closed_, "ProcessFailed", token);
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    return call(closed_, {{"call", "AddScriptToExecuteOnDocumentCreated"}, {"script", text_or_null(script)}}, [&] {
        if (!script) return E_INVALIDARG;
        // next_id is shared by every WebView, so ids keep rising across views: the first call
        // yields standin-script-1 and the next standin-script-2.
        static int next_id = 1;
        std::wstring id = L"standin-script-" + std::to_wstring(next_id++);
        if (handler) {
            // The ComPtr holds a reference to the handler until the posted invocation runs, and
            // the id is copied into the lambda for the same reason.
            ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> completed(handler);
            // Completion is delivered later, never within this call; a null handler skips it, but
            // the id is still used up.
            post([completed, id] { completed->Invoke(S_OK, id.c_str()); });
        }
        return S_OK;
    });
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    return call(closed_, {{"call", "RemoveScriptToExecuteOnDocumentCreated"}, {"id", text_or_null(id)}},
                [] { return S_OK; });
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) {
    return call(closed_, {{"call", "ExecuteScript"}, {"script", text_or_null(script)}}, [] { return S_OK; });
}

HRESULT WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                ICoreWebView2CapturePreviewCompletedHandler*) {
    return not_implemented(closed_, "CapturePreview");
}

HRESULT WebView::Reload() {
    return call(closed_, {{"call", "Reload"}}, [] { return S_OK; });
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    // on_ui_thread() is evaluated while the record is built inside this call, so the log shows the
    // thread the caller posted from.
    return call(closed_,
                {{"call", "PostWebMessageAsJson"}, {"json", text_or_null(json)}, {"ui_thread", on_ui_thread()}},
                [] { return S_OK; });
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
    return call(closed_,
                {{"call", "PostWebMessageAsString"}, {"text", text_or_null(text)}, {"ui_thread", on_ui_thread()}},
                [] { return S_OK; });
}

HRESULT WebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken* token) {
    return events_.add(closed_, "WebMessageReceived", handler, token);
}
HRESULT WebView::remove_WebMessageReceived(EventRegistrationToken token) {
    return events_.remove(closed_, "WebMessageReceived", token);
}

HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
    return not_implemented(closed_, "CallDevToolsProtocolMethod");
}
HRESULT WebView::get_BrowserProcessId(UINT32*) { return not_implemented(closed_, "get_BrowserProcessId"); }
HRESULT WebView::get_CanGoBack(BOOL*) { return not_implemented(closed_, "get_CanGoBack"); }
HRESULT WebView::get_CanGoForward(BOOL*) { return not_implemented(closed_, "get_CanGoForward"); }
HRESULT WebView::GoBack() { return not_implemented(closed_, "GoBack"); }
HRESULT WebView::GoForward() { return not_implemented(closed_, "GoForward"); }
HRESULT WebView::GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) {
    return not_implemented(closed_, "GetDevToolsProtocolEventReceiver");
}

HRESULT WebView::Stop() {
    return call(closed_, {{"call", "Stop"}}, [] { return S_OK; });
}

HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) {
    return events_.add(closed_, "NewWindowRequested", handler, token);
}
HRESULT WebView::remove_NewWindowRequested(EventRegistrationToken token) {
    return events_.remove(closed_, "NewWindowRequested", token);
}
HRESULT WebView::add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                          EventRegistrationToken* token) {
    return events_.add(closed_, "DocumentTitleChanged", handler, token);
}
HRESULT WebView::remove_DocumentTitleChanged(EventRegistrationToken token) {
    return events_.remove(closed_, "DocumentTitleChanged", token);
}
HRESULT WebView::get_DocumentTitle(LPWSTR*) { return not_implemented(closed_, "get_DocumentTitle"); }
HRESULT WebView::AddHostObjectToScript(LPCWSTR, VARIANT*) { return not_implemented(closed_, "AddHostObjectToScript"); }
HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR) { return not_implemented(closed_, "RemoveHostObjectFromScript"); }
HRESULT WebView::OpenDevToolsWindow() { return not_implemented(closed_, "OpenDevToolsWindow"); }
HRESULT WebView::add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                                      EventRegistrationToken*) {
    return not_implemented(closed_, "add_ContainsFullScreenElementChanged");
}
HRESULT WebView::remove_ContainsFullScreenElementChanged(EventRegistrationToken) {
    return not_implemented(closed_, "remove_ContainsFullScreenElementChanged");
}
HRESULT WebView::get_ContainsFullScreenElement(BOOL*) {
    return not_implemented(closed_, "get_ContainsFullScreenElement");
}

HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
    return events_.add(closed_, "WebResourceRequested", handler, token);
}
HRESULT WebView::remove_WebResourceRequested(EventRegistrationToken token) {
    return events_.remove(closed_, "WebResourceRequested", token);
}

// Entries are appended without a duplicate check, so adding the same pattern twice leaves two
// entries.
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) {
    return call(closed_,
                {{"call", "AddWebResourceRequestedFilter"}, {"uri", text_or_null(uri)}, {"context", int(context)}},
                [&] {
                    if (!uri) return E_INVALIDARG;
                    filters_.emplace_back(uri, context);
                    return S_OK;
                });
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) {
    return call(closed_,
                {{"call", "RemoveWebResourceRequestedFilter"}, {"uri", text_or_null(uri)}, {"context", int(context)}},
                [&] {
                    if (!uri) return E_INVALIDARG;
                    // std::erase removes every entry equal to the pair, so uri and context must
                    // both match, and a pattern added twice goes away in one call. Removing a
                    // pattern with a different context leaves it in place.
                    std::erase(filters_, std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(uri, context));
                    return S_OK;
                });
}

HRESULT WebView::add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
    return events_.add(closed_, "WindowCloseRequested", handler, token);
}
HRESULT WebView::remove_WindowCloseRequested(EventRegistrationToken token) {
    return events_.remove(closed_, "WindowCloseRequested", token);
}

}  // namespace standin
