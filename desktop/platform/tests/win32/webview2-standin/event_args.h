/*
 * Declares the argument objects handed to event handlers, one made for each played event. Each one
 * is passed to every handler in turn and then read back (cancelled, handled, new window, response)
 * to decide what happens and what gets logged. The two deferrable kinds also derive Deferrable:
 * GetDeferral counts into a Wait that is shared with each Deferral it hands out, and then() holds
 * the continuation until all of them complete. The offers overrides add the earlier interface
 * versions to the ones the base accepts.
 */
#pragma once
// What the raised events carry, and the deferral that lets a handler
// finish one later.
#include <memory>

#include "runtime.h"

namespace standin {

// An event that a handler may finish later: the played event goes on once
// the handlers returned and any deferral they took is complete.
class Deferrable {
public:
    // Whether a handler took a deferral.
    bool deferred() const { return wait_->taken > 0; }
    // Runs next now, or on the UI thread once the deferral completes.
    void then(std::function<void()> next);

protected:
    // Protected so that only the deferrable argument types expose it, as their GetDeferral.
    HRESULT get_deferral(ICoreWebView2Deferral** deferral);

private:
    // Touched on the UI thread only: Complete posts its part there.
    struct Wait {
        // Every deferral ever taken; this count never goes down.
        int taken = 0;
        // Deferrals taken but not yet completed. It reaching zero is what releases next.
        int outstanding = 0;
        // Empty until then() is called while deferrals are outstanding; cleared when it runs.
        std::function<void()> next;
    };
    class Deferral;
    // One Wait per event, shared with its Deferrals, so a deferral kept past the event still
    // reaches it.
    std::shared_ptr<Wait> wait_ = std::make_shared<Wait>();
};

class NavigationStartingArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::wstring uri, bool redirect, bool by_user);

    // Read once the handlers return: true turns the navigation into an OPERATION_CANCELED failure
    // and leaves the source unchanged.
    bool cancelled() const { return cancel_; }
    UINT64 id() const { return id_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    // Request headers are not offered.
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    std::wstring uri_;
    bool redirect_;
    bool by_user_;
    // Stored as the BOOL the handler put, which may be any nonzero value.
    BOOL cancel_ = FALSE;
    UINT64 id_;
};

// Carries the id of the matching NavigationStartingArgs so that handlers can pair the two events.
class NavigationCompletedArgs : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
public:
    NavigationCompletedArgs(UINT64 id, std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error) : id_(id), error_(error) {}

    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    UINT64 id_;
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error_;  // nothing for a success
};

class ProcessFailedArgs : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}

    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The frame a request came from: the top-level document's, or a frame's
// inside it (with that document's frame as its parent).
class FrameInfo : public ComObject<ICoreWebView2FrameInfo2> {
public:
    // parent is null for the top-level frame and holds the top-level frame for a frame inside it.
    FrameInfo(COREWEBVIEW2_FRAME_KIND kind, ComPtr<ICoreWebView2FrameInfo> parent)
        : kind_(kind), parent_(std::move(parent)) {}

    // Frames have neither a name nor a source here: both are always empty.
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return hand_out(L"", name); }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out(L"", source); }
    HRESULT STDMETHODCALLTYPE get_ParentFrameInfo(ICoreWebView2FrameInfo** parent) override;
    HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override;
    HRESULT STDMETHODCALLTYPE get_FrameKind(COREWEBVIEW2_FRAME_KIND* kind) override;

protected:
    // Also answers for the first FrameInfo interface, which get_ParentFrameInfo's type uses.
    bool offers(REFIID iid) const override {
        return ComObject::offers(iid) || iid == __uuidof(ICoreWebView2FrameInfo);
    }

private:
    COREWEBVIEW2_FRAME_KIND kind_;
    ComPtr<ICoreWebView2FrameInfo> parent_;
};

// Deferrable: the new-window record is logged only after every deferral taken by a handler
// completes.
class NewWindowRequestedArgs : public ComObject<ICoreWebView2NewWindowRequestedEventArgs3>, public Deferrable {
public:
    NewWindowRequestedArgs(std::wstring uri, bool by_user, bool from_frame);

    bool handled() const { return handled_; }
    // Together with handled() this decides the log's opened field: opened only when neither was
    // set.
    bool new_window_set() const { return new_window_ != nullptr; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* web_view) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** web_view) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return get_deferral(deferral); }
    // Window features are not offered.
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return hand_out(L"", name); }
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override;

protected:
    // Accepts the two earlier versions of the interface as well.
    bool offers(REFIID iid) const override {
        return ComObject::offers(iid) || iid == __uuidof(ICoreWebView2NewWindowRequestedEventArgs) ||
               iid == __uuidof(ICoreWebView2NewWindowRequestedEventArgs2);
    }

private:
    std::wstring uri_;
    bool by_user_;
    // The frame chain built in the constructor: one frame deep, or two with from_frame.
    ComPtr<ICoreWebView2FrameInfo> frame_;
    ComPtr<ICoreWebView2> new_window_;
    BOOL handled_ = FALSE;
};

class WebMessageReceivedArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageReceivedArgs(std::wstring source, std::string text)
        : source_(std::move(source)), text_(std::move(text)) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out(source_, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

private:
    std::wstring source_;
    // UTF-8 text, as it appears in the script line.
    std::string text_;
};

// Deferrable: the response is read and logged only after every deferral completes, so a handler
// may set it late.
class WebResourceRequestedArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs>, public Deferrable {
public:
    explicit WebResourceRequestedArgs(const std::wstring& uri);

    // A borrowed pointer, with no reference added; it is valid only while the args hold the
    // response.
    ICoreWebView2WebResourceResponse* response() const { return response_.Get(); }
    bool response_set_on_ui_thread() const { return response_set_on_ui_thread_; }

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return get_deferral(deferral); }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    // False until put_Response is called.
    bool response_set_on_ui_thread_ = false;
};

}  // namespace standin
