// The controller: the web view's place in its parent window.
#include "controller.h"

#include "web_view.h"

namespace standin {
namespace {

// An ICoreWebView2Controller that keeps its visibility, bounds and parent in fields. Each method
// passes call() whether the controller is gone, a JSON record of the call and its arguments, and a
// body that returns the HRESULT.
class Controller : public ComObject<ICoreWebView2Controller> {
public:
    // The web view is made on the same parent window that the controller starts with.
    explicit Controller(HWND parent) : parent_(parent), web_view_(make<WebView>(parent)) { follow(web_view_); }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        return call(gone(), {{"call", "get_IsVisible"}}, [&] {
            // A null out-pointer gives E_POINTER and writes nothing.
            if (!visible) return E_POINTER;
            *visible = visible_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        return call(gone(), {{"call", "put_IsVisible"}, {"value", bool(visible)}}, [&] {
            visible_ = visible;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        return call(gone(), {{"call", "get_Bounds"}}, [&] {
            if (!bounds) return E_POINTER;
            *bounds = bounds_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        // Bounds are recorded as a four-number array in left, top, right, bottom order; a put of
        // {0,0,800,600} is recorded as [0,0,800,600].
        json record{{"call", "put_Bounds"}, {"bounds", {bounds.left, bounds.top, bounds.right, bounds.bottom}}};
        return call(gone(), record, [&] {
            bounds_ = bounds;
            return S_OK;
        });
    }
    // Zoom is not kept; these calls go to not_implemented with their own name.
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return not_implemented(gone(), "get_ZoomFactor"); }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return not_implemented(gone(), "put_ZoomFactor"); }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
        // Handlers are kept in events_ under the event's name, and Close clears them.
        return events_.add(gone(), "ZoomFactorChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
        return events_.remove(gone(), "ZoomFactorChanged", token);
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override {
        return not_implemented(gone(), "SetBoundsAndZoomFactor");
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        // Only the reason is recorded, as its integer value; focus itself is not moved.
        return call(gone(), {{"call", "MoveFocus"}, {"reason", int(reason)}}, [] { return S_OK; });
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return events_.add(gone(), "MoveFocusRequested", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override {
        return events_.remove(gone(), "MoveFocusRequested", token);
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                           EventRegistrationToken* token) override {
        return events_.add(gone(), "GotFocus", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override {
        return events_.remove(gone(), "GotFocus", token);
    }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                            EventRegistrationToken* token) override {
        return events_.add(gone(), "LostFocus", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override {
        return events_.remove(gone(), "LostFocus", token);
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        return events_.add(gone(), "AcceleratorKeyPressed", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
        return events_.remove(gone(), "AcceleratorKeyPressed", token);
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        return call(gone(), {{"call", "get_ParentWindow"}}, [&] {
            if (!parent) return E_POINTER;
            *parent = parent_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        // The record holds only whether the new handle is a live window, not the handle's value.
        return call(gone(), {{"call", "put_ParentWindow"}, {"parent_is_window", bool(IsWindow(parent))}}, [&] {
            parent_ = parent;
            // The web view is given the same parent, so both hold the same window.
            web_view_->set_parent(parent);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        return call(gone(), {{"call", "NotifyParentWindowPositionChanged"}}, [] { return S_OK; });
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // The record notes whether the old parent window still existed when Close was called.
        return call(gone(), {{"call", "Close"}, {"parent_alive", bool(IsWindow(parent_))}}, [&] {
            // Once closed_ is set, gone() is true and every later call is handed that.
            closed_ = true;
            events_.clear();
            web_view_->close();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        return call(gone(), {{"call", "get_CoreWebView2"}}, [&] {
            if (!web_view) return E_POINTER;
            *web_view = web_view_.Get();
            (*web_view)->AddRef();
            return S_OK;
        });
    }

private:
    // Closed by the caller, or with its web view when the browser exited.
    bool gone() const { return closed_ || web_view_->closed(); }

    HWND parent_;
    bool closed_ = false;
    // Starts visible; only put_IsVisible changes it.
    BOOL visible_ = TRUE;
    // All zero until the first put_Bounds.
    RECT bounds_{};
    Events events_;
    // Held for the controller's whole life, so gone() can ask the web view whether it has closed,
    // even after Close.
    ComPtr<WebView> web_view_;
};

}  // namespace

// Returns the controller as its COM interface, holding one reference.
ComPtr<ICoreWebView2Controller> make_controller(HWND parent) { return make<Controller>(parent); }

}  // namespace standin
