#pragma once
// The web view: the document's URL, the caller's event handlers and web
// resource filters, which the controller ends with Close and the played
// events use.
#include "runtime.h"

namespace standin {

// COM object handed out as the controller's ICoreWebView2; it implements the interface methods
// listed here, and the play functions use its plain public members.
class WebView : public ComObject<ICoreWebView2> {
public:
    // Stores only the parent; settings_ starts empty, source_ at about:blank, and both lists start
    // empty.
    explicit WebView(HWND parent) : parent_(parent) {}

    HWND parent() const { return parent_; }
    // Replaces the stored window handle; nothing else is touched here.
    void set_parent(HWND parent) { parent_ = parent; }
    // Close (the caller's, or its browser process exiting): every later call
    // fails, and the handlers are let go.
    void close();
    // True once close() has run; the tests show Navigate and put_Bounds then returning
    // HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
    bool closed() const { return closed_; }

    // Gives the play functions read access to the handlers the add_* methods stored, so they can
    // raise events without COM calls.
    const Events& events() const { return events_; }
    void set_source(const std::wstring& uri) { source_ = uri; }
    // Whether a resource filter asks for requests of this URI.
    bool filters(const std::wstring& uri) const;

    // Hands out the settings object; which ICoreWebView2SettingsN interfaces it answers is limited
    // by WEBVIEW2_STANDIN_SETTINGS, as the settings test checks for limits 1, 4 and 9.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // The caller's own navigation; in the tests the first Navigate also starts the script, whose
    // events then play against this view.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    // Handlers here can cancel a played navigation with put_Cancel; the log then records it as
    // cancelled, with web_error_status OPERATION_CANCELED.
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                          EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                           EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    // The script's message lines reach these handlers; the test reads each message both as a
    // string and as JSON.
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override;
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override;
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override;
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                               ICoreWebView2DevToolsProtocolEventReceiver**) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    // The script's new-window lines reach these handlers; one that sets Handled keeps the window
    // from opening, and one that takes a deferral holds the script until Complete.
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override;
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override;
    // Handlers here get only requests whose URI a filter matches; the test shows an unmatched
    // request logged with filtered false and no handler call.
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR const uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) override;
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) override;
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;

private:
    HWND parent_;
    bool closed_ = false;
    // get_Source reports this until a navigation moves the source.
    std::wstring source_ = L"about:blank";
    ComPtr<ICoreWebView2Settings> settings_;
    // The handlers stored by the add_* methods; events() exposes them to the play functions.
    Events events_;
    // Each AddWebResourceRequestedFilter call's URI pattern and context, in the order added.
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
};

// The settings object of one web view.
ComPtr<ICoreWebView2Settings> make_settings();

// Plays a navigation to the URI as the caller's own or the script's (the
// user's, with by_user): it
// starts, and unless a handler cancels it, it completes; a navigation to the
// network fails while the script says the network is down. Calls done when
// the handlers are through.
void play_navigation(ComPtr<WebView> web_view, const std::wstring& uri, bool redirect, bool by_user,
                     std::function<void()> done);

// Plays the script's events, once: on this web view, and on each made
// after it (follow), as a web view made again after its browser exited.
void play_script(ComPtr<WebView> web_view);
void follow(ComPtr<WebView> web_view);

}  // namespace standin
