/*
 * Implements the event argument objects and the deferral behind Deferrable. Getters answer from
 * state fixed at construction, while the put_ methods store what a handler decides so that the
 * script code can read it back once every handler has returned. A Deferral shares its event's
 * Wait; Complete posts its decrement to the UI thread, and the last completion runs the
 * continuation that then stored.
 */
#include "event_args.h"

#include "web_resource.h"

namespace standin {

// Handed out by get_deferral, one per call, each counted once in the shared Wait.
class Deferrable::Deferral : public ComObject<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::shared_ptr<Wait> wait) : wait_(std::move(wait)) {}

    // A deferral dropped without Complete never lowers outstanding, so the event's continuation
    // never runs; the log records it.
    ~Deferral() override {
        if (!completed_) log({{"event", "deferral-released-incomplete"}});
    }

    // exchange makes a second Complete a logged no-op, so each deferral lowers outstanding at most
    // once.
    HRESULT STDMETHODCALLTYPE Complete() override {
        bool again = completed_.exchange(true);
        log({{"call", "Deferral.Complete"}, {"ui_thread", on_ui_thread()}, {"again", again}});
        if (again) return S_OK;
        // The decrement runs on the UI thread. This also means a Complete made inside a handler
        // lands only after then() has stored next.
        post([wait = wait_] {
            // With two deferrals taken, outstanding goes 2, then 1, then 0, and only the last one
            // runs next. exchange clears next first, so it runs once.
            if (--wait->outstanding == 0 && wait->next) std::exchange(wait->next, nullptr)();
        });
        return S_OK;
    }

private:
    std::shared_ptr<Wait> wait_;
    // Atomic because Complete may be called from any thread.
    std::atomic<bool> completed_{false};
};

// Called on the UI thread once the handlers have returned. With no deferral outstanding, the
// continuation runs at once, inside this call.
void Deferrable::then(std::function<void()> next) {
    if (wait_->outstanding == 0) {
        next();
        return;
    }
    wait_->next = std::move(next);
}

HRESULT Deferrable::get_deferral(ICoreWebView2Deferral** deferral) {
    if (!deferral) return E_POINTER;
    // taken only grows, so deferred() stays true after every deferral is complete.
    ++wait_->taken;
    ++wait_->outstanding;
    *deferral = make<Deferral>(wait_).Detach();
    return S_OK;
}

namespace {

// Shared by the BOOL getters: checks the out pointer, then copies the value.
HRESULT answer(BOOL value, BOOL* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

}  // namespace

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, bool redirect, bool by_user)
    : uri_(std::move(uri)), redirect_(redirect), by_user_(by_user) {
    // One counter for every NavigationStartingArgs in the process, so ids run 1, 2, 3… across all
    // web views.
    static UINT64 next_id = 1;
    id_ = next_id++;
}

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) { return answer(by_user_, value); }
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) { return answer(redirect_, value); }
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) { return answer(cancel_, cancel); }

// Any nonzero value counts as cancelled when cancelled() converts it to bool.
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
    cancel_ = cancel;
    return S_OK;
}

HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
}

// Success means no error status was given. A cancelled navigation carries OPERATION_CANCELED, so
// it reports failure.
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* success) { return answer(!error_, success); }

// Reports UNKNOWN when the navigation succeeded.
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) {
    if (!status) return E_POINTER;
    *status = error_.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    return S_OK;
}

HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id) {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
}

HRESULT FrameInfo::get_ParentFrameInfo(ICoreWebView2FrameInfo** parent) {
    if (!parent) return E_POINTER;
    return parent_.CopyTo(parent);
}

HRESULT FrameInfo::get_FrameId(UINT32* id) {
    // The id follows the frame's depth alone: 1 for the top-level frame, which has no parent, and
    // 2 for a frame inside it.
    if (!id) return E_POINTER;
    *id = parent_ ? 2 : 1;
    return S_OK;
}

HRESULT FrameInfo::get_FrameKind(COREWEBVIEW2_FRAME_KIND* kind) {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
}

NewWindowRequestedArgs::NewWindowRequestedArgs(std::wstring uri, bool by_user, bool from_frame)
    : uri_(std::move(uri)), by_user_(by_user) {
    // The top-level frame always exists. With from_frame it becomes the parent, and the request is
    // reported as coming from a frame inside it.
    frame_ = make<FrameInfo>(COREWEBVIEW2_FRAME_KIND_MAIN_FRAME, nullptr);
    if (from_frame) frame_ = make<FrameInfo>(COREWEBVIEW2_FRAME_KIND_IFRAME, frame_);
}

HRESULT NewWindowRequestedArgs::get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) {
    if (!frame) return E_POINTER;
    return frame_.CopyTo(frame);
}

// Keeps a reference; new_window_set() tells the script code the handler supplied a web view.
HRESULT NewWindowRequestedArgs::put_NewWindow(ICoreWebView2* web_view) {
    new_window_ = web_view;
    return S_OK;
}

HRESULT NewWindowRequestedArgs::get_NewWindow(ICoreWebView2** web_view) {
    if (!web_view) return E_POINTER;
    return new_window_.CopyTo(web_view);
}

HRESULT NewWindowRequestedArgs::put_Handled(BOOL handled) {
    handled_ = handled;
    return S_OK;
}

HRESULT NewWindowRequestedArgs::get_Handled(BOOL* handled) { return answer(handled_, handled); }
HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* value) { return answer(by_user_, value); }

HRESULT WebMessageReceivedArgs::get_WebMessageAsJson(LPWSTR* value) {
    // Encodes the text as a JSON string literal, so the text hi comes out as "hi", quotes
    // included. Invalid UTF-8 is replaced rather than throwing.
    return hand_out(to_utf16(json(text_).dump(-1, ' ', false, json::error_handler_t::replace)), value);
}

// Hands out the raw text, without JSON encoding.
HRESULT WebMessageReceivedArgs::TryGetWebMessageAsString(LPWSTR* value) { return hand_out(to_utf16(text_), value); }

WebResourceRequestedArgs::WebResourceRequestedArgs(const std::wstring& uri) : request_(make_request(uri)) {}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
    if (!request) return E_POINTER;
    return request_.CopyTo(request);
}

HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
    if (!response) return E_POINTER;
    return response_.CopyTo(response);
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
    response_ = response;
    // Records the thread so the log shows whether the response was set on the UI thread.
    response_set_on_ui_thread_ = on_ui_thread();
    return S_OK;
}

// Every request is reported as a document load.
HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    if (!context) return E_POINTER;
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
}

}  // namespace standin
