// One settings object behind ICoreWebView2Settings through
// ICoreWebView2Settings9, offering no more of them than the runtime it
// stands in for would have.
#include "web_view.h"

namespace standin {
namespace {

// Defaults are the runtime's own, as documented for each property.
#define BOOL_SETTING(Name)                                                                        \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { return get_bool(#Name, value); } \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override { return put(#Name, bool(value)); }

// Holds every property value in one JSON map keyed by property name. The generated and
// hand-written accessors all read through values_.at and write through put, so each getter needs
// its key to be present in the initial map, or at throws std::out_of_range.
class Settings : public ComObject<ICoreWebView2Settings9> {
public:
    // Each line expands to a get_ and put_ pair whose stringified name is the map key, so a new
    // property needs both a line here and a matching entry in values_. BOOL is stored as a JSON
    // bool, so any nonzero value reads back as TRUE.
    BOOL_SETTING(IsScriptEnabled)
    BOOL_SETTING(IsWebMessageEnabled)
    BOOL_SETTING(AreDefaultScriptDialogsEnabled)
    BOOL_SETTING(IsStatusBarEnabled)
    BOOL_SETTING(AreDevToolsEnabled)
    BOOL_SETTING(AreDefaultContextMenusEnabled)
    BOOL_SETTING(AreHostObjectsAllowed)
    BOOL_SETTING(IsZoomControlEnabled)
    BOOL_SETTING(IsBuiltInErrorPageEnabled)
    BOOL_SETTING(AreBrowserAcceleratorKeysEnabled)
    BOOL_SETTING(IsPasswordAutosaveEnabled)
    BOOL_SETTING(IsGeneralAutofillEnabled)
    BOOL_SETTING(IsPinchZoomEnabled)
    BOOL_SETTING(IsSwipeNavigationEnabled)
    BOOL_SETTING(IsReputationCheckingRequired)
    BOOL_SETTING(IsNonClientRegionSupportEnabled)

    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        log({{"call", "Settings.get_UserAgent"}});
        // The stored UTF-8 text is converted to UTF-16 before hand_out returns it to the caller.
        return hand_out(to_utf16(values_.at("UserAgent").get<std::string>()), value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        // A null string is refused before put, so nothing is logged or stored for it.
        if (!value) return E_INVALIDARG;
        return put("UserAgent", utf8(value));
    }
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override {
        log({{"call", "Settings.get_HiddenPdfToolbarItems"}});
        if (!value) return E_POINTER;
        *value = COREWEBVIEW2_PDF_TOOLBAR_ITEMS(values_.at("HiddenPdfToolbarItems").get<int>());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override {
        // Stored as a plain int, which get_HiddenPdfToolbarItems casts back to the enum.
        return put("HiddenPdfToolbarItems", int(value));
    }

protected:
    bool offers(REFIID iid) const override {
        static const IID versions[] = {
            __uuidof(ICoreWebView2Settings),  __uuidof(ICoreWebView2Settings2), __uuidof(ICoreWebView2Settings3),
            __uuidof(ICoreWebView2Settings4), __uuidof(ICoreWebView2Settings5), __uuidof(ICoreWebView2Settings6),
            __uuidof(ICoreWebView2Settings7), __uuidof(ICoreWebView2Settings8), __uuidof(ICoreWebView2Settings9),
        };
        if (iid == __uuidof(IUnknown)) return true;
        // Interface N is offered only for N up to settings_limit(). With a limit of 3, offers
        // accepts ICoreWebView2Settings through ICoreWebView2Settings3 and returns false for
        // ICoreWebView2Settings4 onward, while IUnknown is accepted above regardless.
        for (int version = 1; version <= settings_limit(); ++version)
            if (iid == versions[version - 1]) return true;
        return false;
    }

private:
    // Logs the call before checking the pointer, so a null out-parameter still leaves a log
    // record.
    HRESULT get_bool(const char* name, BOOL* value) {
        log({{"call", std::string("Settings.get_") + name}});
        if (!value) return E_POINTER;
        *value = values_.at(name).get<bool>();
        return S_OK;
    }
    // Records the name and new value in the log, then overwrites the entry; no value is checked,
    // and operator[] would add a key that does not exist yet.
    HRESULT put(const char* name, json value) {
        log({{"call", std::string("Settings.put_") + name}, {"value", value}});
        values_[name] = std::move(value);
        return S_OK;
    }

    std::map<std::string, json> values_{
        {"IsScriptEnabled", true},
        {"IsWebMessageEnabled", true},
        {"AreDefaultScriptDialogsEnabled", true},
        {"IsStatusBarEnabled", true},
        {"AreDevToolsEnabled", true},
        {"AreDefaultContextMenusEnabled", true},
        {"AreHostObjectsAllowed", true},
        {"IsZoomControlEnabled", true},
        {"IsBuiltInErrorPageEnabled", true},
        {"UserAgent", "Mozilla/5.0 standin"},
        {"AreBrowserAcceleratorKeysEnabled", true},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", true},
        {"IsPinchZoomEnabled", true},
        {"IsSwipeNavigationEnabled", true},
        {"HiddenPdfToolbarItems", int(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE)},
        {"IsReputationCheckingRequired", true},
        {"IsNonClientRegionSupportEnabled", false},
    };
};

#undef BOOL_SETTING

}  // namespace

// Each call builds a new Settings object; WebView::get_Settings keeps the first one it gets.
ComPtr<ICoreWebView2Settings> make_settings() { return make<Settings>(); }

}  // namespace standin
