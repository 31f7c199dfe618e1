// The backend's WebView2 declarations against the SDK's own WebView2.idl:
// every declared interface has the IDL's interface ID and base, every
// declared method sits in the IDL's vtable slot, every enumerator has the
// IDL's value. The header's text is read too, so that a declaration missing
// from the tables below fails instead of going unchecked.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include "declarations.h"
#include "webview2.h"

namespace {

using platform::win32::tests::Declarations;

// Marks a member pointer that names a non-virtual function; it equals no slot the IDL can yield,
// so such a method fails the slot check.
constexpr std::size_t not_virtual = SIZE_MAX;

// The vtable slot of a virtual member function. Under the Itanium C++ ABI,
// which mingw-w64's GCC follows, a pointer to a virtual member function
// holds 1 + the function's byte offset in the vtable.
template <typename Member>
std::size_t vtable_slot(Member member) {
    // Two words: the pointer, then the this-adjustment. For a virtual function, the first word
    // carries the odd offset instead of a code address.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    // Fails compilation if the member pointer does not have this two-word shape, rather than
    // reading the wrong bytes.
    static_assert(sizeof(member) == sizeof(raw));
    // The bytes are copied because a member pointer cannot be cast to this struct or to integers;
    // memcpy reads them as they are stored.
    std::memcpy(&raw, &member, sizeof raw);
    // An even first word is a function's address, so the function is not virtual.
    if ((raw.pointer & 1) == 0) return not_virtual;
    // Example with 8-byte pointers: the function in slot 3 sits at byte offset 24, the word holds
    // 25, and (25 - 1) / 8 gives 3.
    return (raw.pointer - 1) / sizeof(void*);
}

// One method as the compiler placed it: its name, and its vtable slot or not_virtual.
struct Method {
    std::string name;
    std::size_t slot;
};

// An interface as compiled: its name as text, the GUID that __uuidof gives it, and only the
// methods it declares itself.
struct DeclaredInterface {
    std::string name;
    GUID iid;
    std::vector<Method> methods;
};

// An enumerator's name and its compiled value, held as long long whatever its enumeration.
struct Enumerator {
    std::string name;
    long long value;
};

// DECLARED(I, METHOD(a), METHOD(b), ...): interface I with the methods it
// declares itself, each with the slot the compiler gave it.
#define DECLARED(I, ...) \
    [] { \
        using Interface = I; \
        return DeclaredInterface{#I, __uuidof(Interface), {__VA_ARGS__}}; \
    }()
// Usable only inside DECLARED, whose lambda defines Interface. #name supplies the text the IDL is
// searched with, and &Interface::name supplies the compiled slot.
#define METHOD(name) Method{#name, vtable_slot(&Interface::name)}
// Stringizes the enumerator for the IDL lookup and takes its value from the compiled header.
#define ENUMERATOR(name) Enumerator{#name, name}

// Each entry lists the interface's own methods in any order, because every slot is found by name
// in the IDL. An inherited name would not be among the IDL's own methods of the derived interface
// and would fail.
const DeclaredInterface declared_interfaces[] = {
    DECLARED(ICoreWebView2EnvironmentOptions,
             METHOD(get_AdditionalBrowserArguments), METHOD(put_AdditionalBrowserArguments),
             METHOD(get_Language), METHOD(put_Language),
             METHOD(get_TargetCompatibleBrowserVersion), METHOD(put_TargetCompatibleBrowserVersion),
             METHOD(get_AllowSingleSignOnUsingOSPrimaryAccount),
             METHOD(put_AllowSingleSignOnUsingOSPrimaryAccount)),
    DECLARED(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2Environment,
             METHOD(CreateCoreWebView2Controller), METHOD(CreateWebResourceResponse),
             METHOD(get_BrowserVersionString), METHOD(add_NewBrowserVersionAvailable),
             METHOD(remove_NewBrowserVersionAvailable)),
    DECLARED(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2Controller,
             METHOD(get_IsVisible), METHOD(put_IsVisible), METHOD(get_Bounds), METHOD(put_Bounds),
             METHOD(get_ZoomFactor), METHOD(put_ZoomFactor), METHOD(add_ZoomFactorChanged),
             METHOD(remove_ZoomFactorChanged), METHOD(SetBoundsAndZoomFactor), METHOD(MoveFocus),
             METHOD(add_MoveFocusRequested), METHOD(remove_MoveFocusRequested), METHOD(add_GotFocus),
             METHOD(remove_GotFocus), METHOD(add_LostFocus), METHOD(remove_LostFocus),
             METHOD(add_AcceleratorKeyPressed), METHOD(remove_AcceleratorKeyPressed),
             METHOD(get_ParentWindow), METHOD(put_ParentWindow),
             METHOD(NotifyParentWindowPositionChanged), METHOD(Close), METHOD(get_CoreWebView2)),
    DECLARED(ICoreWebView2,
             METHOD(get_Settings), METHOD(get_Source), METHOD(Navigate), METHOD(NavigateToString),
             METHOD(add_NavigationStarting), METHOD(remove_NavigationStarting),
             METHOD(add_ContentLoading), METHOD(remove_ContentLoading),
             METHOD(add_SourceChanged), METHOD(remove_SourceChanged),
             METHOD(add_HistoryChanged), METHOD(remove_HistoryChanged),
             METHOD(add_NavigationCompleted), METHOD(remove_NavigationCompleted),
             METHOD(add_FrameNavigationStarting), METHOD(remove_FrameNavigationStarting),
             METHOD(add_FrameNavigationCompleted), METHOD(remove_FrameNavigationCompleted),
             METHOD(add_ScriptDialogOpening), METHOD(remove_ScriptDialogOpening),
             METHOD(add_PermissionRequested), METHOD(remove_PermissionRequested),
             METHOD(add_ProcessFailed), METHOD(remove_ProcessFailed),
             METHOD(AddScriptToExecuteOnDocumentCreated), METHOD(RemoveScriptToExecuteOnDocumentCreated),
             METHOD(ExecuteScript), METHOD(CapturePreview), METHOD(Reload),
             METHOD(PostWebMessageAsJson), METHOD(PostWebMessageAsString),
             METHOD(add_WebMessageReceived), METHOD(remove_WebMessageReceived),
             METHOD(CallDevToolsProtocolMethod), METHOD(get_BrowserProcessId),
             METHOD(get_CanGoBack), METHOD(get_CanGoForward), METHOD(GoBack), METHOD(GoForward),
             METHOD(GetDevToolsProtocolEventReceiver), METHOD(Stop),
             METHOD(add_NewWindowRequested), METHOD(remove_NewWindowRequested),
             METHOD(add_DocumentTitleChanged), METHOD(remove_DocumentTitleChanged),
             METHOD(get_DocumentTitle), METHOD(AddHostObjectToScript),
             METHOD(RemoveHostObjectFromScript), METHOD(OpenDevToolsWindow),
             METHOD(add_ContainsFullScreenElementChanged), METHOD(remove_ContainsFullScreenElementChanged),
             METHOD(get_ContainsFullScreenElement),
             METHOD(add_WebResourceRequested), METHOD(remove_WebResourceRequested),
             METHOD(AddWebResourceRequestedFilter), METHOD(RemoveWebResourceRequestedFilter),
             METHOD(add_WindowCloseRequested), METHOD(remove_WindowCloseRequested)),
    DECLARED(ICoreWebView2Settings,
             METHOD(get_IsScriptEnabled), METHOD(put_IsScriptEnabled),
             METHOD(get_IsWebMessageEnabled), METHOD(put_IsWebMessageEnabled),
             METHOD(get_AreDefaultScriptDialogsEnabled), METHOD(put_AreDefaultScriptDialogsEnabled),
             METHOD(get_IsStatusBarEnabled), METHOD(put_IsStatusBarEnabled),
             METHOD(get_AreDevToolsEnabled), METHOD(put_AreDevToolsEnabled),
             METHOD(get_AreDefaultContextMenusEnabled), METHOD(put_AreDefaultContextMenusEnabled),
             METHOD(get_AreHostObjectsAllowed), METHOD(put_AreHostObjectsAllowed),
             METHOD(get_IsZoomControlEnabled), METHOD(put_IsZoomControlEnabled),
             METHOD(get_IsBuiltInErrorPageEnabled), METHOD(put_IsBuiltInErrorPageEnabled)),
    DECLARED(ICoreWebView2Settings2, METHOD(get_UserAgent), METHOD(put_UserAgent)),
    DECLARED(ICoreWebView2Settings3,
             METHOD(get_AreBrowserAcceleratorKeysEnabled), METHOD(put_AreBrowserAcceleratorKeysEnabled)),
    DECLARED(ICoreWebView2Settings4,
             METHOD(get_IsPasswordAutosaveEnabled), METHOD(put_IsPasswordAutosaveEnabled),
             METHOD(get_IsGeneralAutofillEnabled), METHOD(put_IsGeneralAutofillEnabled)),
    DECLARED(ICoreWebView2Settings5, METHOD(get_IsPinchZoomEnabled), METHOD(put_IsPinchZoomEnabled)),
    DECLARED(ICoreWebView2Settings6,
             METHOD(get_IsSwipeNavigationEnabled), METHOD(put_IsSwipeNavigationEnabled)),
    DECLARED(ICoreWebView2Settings7,
             METHOD(get_HiddenPdfToolbarItems), METHOD(put_HiddenPdfToolbarItems)),
    DECLARED(ICoreWebView2Settings8,
             METHOD(get_IsReputationCheckingRequired), METHOD(put_IsReputationCheckingRequired)),
    DECLARED(ICoreWebView2Settings9,
             METHOD(get_IsNonClientRegionSupportEnabled), METHOD(put_IsNonClientRegionSupportEnabled)),
    DECLARED(ICoreWebView2NavigationStartingEventArgs,
             METHOD(get_Uri), METHOD(get_IsUserInitiated), METHOD(get_IsRedirected),
             METHOD(get_RequestHeaders), METHOD(get_Cancel), METHOD(put_Cancel),
             METHOD(get_NavigationId)),
    DECLARED(ICoreWebView2NavigationStartingEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2NavigationCompletedEventArgs,
             METHOD(get_IsSuccess), METHOD(get_WebErrorStatus), METHOD(get_NavigationId)),
    DECLARED(ICoreWebView2NavigationCompletedEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2ProcessFailedEventArgs, METHOD(get_ProcessFailedKind)),
    DECLARED(ICoreWebView2ProcessFailedEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2NewWindowRequestedEventArgs,
             METHOD(get_Uri), METHOD(put_NewWindow), METHOD(get_NewWindow), METHOD(put_Handled),
             METHOD(get_Handled), METHOD(get_IsUserInitiated), METHOD(GetDeferral),
             METHOD(get_WindowFeatures)),
    DECLARED(ICoreWebView2NewWindowRequestedEventArgs2, METHOD(get_Name)),
    DECLARED(ICoreWebView2NewWindowRequestedEventArgs3, METHOD(get_OriginalSourceFrameInfo)),
    DECLARED(ICoreWebView2NewWindowRequestedEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2FrameInfo, METHOD(get_Name), METHOD(get_Source)),
    DECLARED(ICoreWebView2FrameInfo2,
             METHOD(get_ParentFrameInfo), METHOD(get_FrameId), METHOD(get_FrameKind)),
    DECLARED(ICoreWebView2WebMessageReceivedEventArgs,
             METHOD(get_Source), METHOD(get_WebMessageAsJson), METHOD(TryGetWebMessageAsString)),
    DECLARED(ICoreWebView2WebMessageReceivedEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2WebResourceRequestedEventArgs,
             METHOD(get_Request), METHOD(get_Response), METHOD(put_Response), METHOD(GetDeferral),
             METHOD(get_ResourceContext)),
    DECLARED(ICoreWebView2WebResourceRequestedEventHandler, METHOD(Invoke)),
    DECLARED(ICoreWebView2WebResourceRequest,
             METHOD(get_Uri), METHOD(put_Uri), METHOD(get_Method), METHOD(put_Method),
             METHOD(get_Content), METHOD(put_Content), METHOD(get_Headers)),
    DECLARED(ICoreWebView2WebResourceResponse,
             METHOD(get_Content), METHOD(put_Content), METHOD(get_Headers), METHOD(get_StatusCode),
             METHOD(put_StatusCode), METHOD(get_ReasonPhrase), METHOD(put_ReasonPhrase)),
    DECLARED(ICoreWebView2HttpRequestHeaders,
             METHOD(GetHeader), METHOD(GetHeaders), METHOD(Contains), METHOD(SetHeader),
             METHOD(RemoveHeader), METHOD(GetIterator)),
    DECLARED(ICoreWebView2HttpResponseHeaders,
             METHOD(AppendHeader), METHOD(Contains), METHOD(GetHeader), METHOD(GetHeaders),
             METHOD(GetIterator)),
    DECLARED(ICoreWebView2Deferral, METHOD(Complete)),
};

// Checked one by one against the IDL's values, and as a set against the header's enumerator names.
const Enumerator declared_enumerators[] = {
    ENUMERATOR(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG),
    ENUMERATOR(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG),
    ENUMERATOR(COREWEBVIEW2_FRAME_KIND_UNKNOWN),
    ENUMERATOR(COREWEBVIEW2_FRAME_KIND_MAIN_FRAME),
    ENUMERATOR(COREWEBVIEW2_FRAME_KIND_IFRAME),
    ENUMERATOR(COREWEBVIEW2_FRAME_KIND_EMBED),
    ENUMERATOR(COREWEBVIEW2_FRAME_KIND_OBJECT),
    ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
    ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT),
    ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN),
    ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED),
    ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT),
    ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER),
};

// Formats a GUID as 8-4-4-4-12 lowercase hex digits without braces. The comparison is by text, so
// an ID matches only if read_idl stored it in this same form.
std::string text(const GUID& guid) {
    // 36 characters plus the terminating null.
    char buffer[37];
    // Data1 is cast because %lx needs unsigned long; Data2, Data3 and the Data4 bytes are promoted
    // to int for %x. Data4[0] and [1] form the fourth group, and Data4[2] to [7] the fifth.
    std::snprintf(buffer, sizeof buffer, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return buffer;
}

// Fixture whose tests share the IDL and the header, each parsed once per suite.
class WebView2Declarations : public testing::Test {
protected:
    // Runs once before the suite's first test; the tests read the results through sdk and ours.
    static void SetUpTestSuite() {
        std::ifstream idl(WEBVIEW2_IDL);
        // An ASSERT here returns from this function only, so a file that will not open stops setup
        // before anything is parsed, and its optional stays empty.
        ASSERT_TRUE(idl) << "cannot open " << WEBVIEW2_IDL;
        // The SDK's IDL is the reference that everything is checked against.
        sdk = platform::win32::tests::read_idl(idl);
        std::ifstream header(WEBVIEW2_HEADER);
        ASSERT_TRUE(header) << "cannot open " << WEBVIEW2_HEADER;
        // The backend's header is parsed from its text, apart from what the compiler made of it,
        // so the coverage test can compare the two.
        ours = platform::win32::tests::read_header(header);
    }

    // The methods before an interface's own: IUnknown's three, then every
    // base's methods in the IDL.
    static std::size_t inherited_slots(const std::string& name) {
        // at() throws if this interface, or any base deeper in the recursion, is missing from the
        // IDL's table.
        const std::string& base = sdk->interfaces.at(name).base;
        // The chain must end at IUnknown, whose slots are counted here rather than read from the
        // IDL.
        if (base == "IUnknown") return 3;
        // Example: for an interface B whose base A derives from IUnknown and has 18 methods in the
        // IDL, B's own methods start at slot 3 + 18 = 21.
        return inherited_slots(base) + sdk->interfaces.at(base).methods.size();
    }

    // Filled once by SetUpTestSuite and shared by every test in the suite; sdk holds the IDL's
    // declarations and ours holds the header's.
    static inline std::optional<Declarations> sdk;
    static inline std::optional<Declarations> ours;
};

// Checks two sources: the bases parsed from the header's text, and the IDs compiled into the
// tables.
TEST_F(WebView2Declarations, EveryInterfaceHasTheIdlsIdAndBase) {
    // Covers every interface the header declares, including any that the tables leave out.
    for (const auto& [name, declared] : ours->interfaces) {
        // Adds the interface's name to every failure reported in this iteration.
        SCOPED_TRACE(name);
        const auto found = sdk->interfaces.find(name);
        // The ASSERT ends the whole test at the first interface the IDL lacks, because found
        // cannot be dereferenced then.
        ASSERT_NE(found, sdk->interfaces.end()) << "not in the IDL";
        EXPECT_EQ(declared.base, found->second.base);
    }
    // Covers only the tables, whose IDs come from __uuidof on the compiled interfaces.
    for (const auto& declared : declared_interfaces) {
        SCOPED_TRACE(declared.name);
        // Checked before at() so that a table entry the IDL lacks fails with a message instead of
        // an exception.
        ASSERT_TRUE(sdk->interfaces.contains(declared.name)) << "not in the IDL";
        // The compiled GUID is turned into text because the IDL's ID is held as a string.
        EXPECT_EQ(text(declared.iid), sdk->interfaces.at(declared.name).iid);
    }
}

// The expected slot is the number of inherited methods plus the method's position in the IDL's own
// list, so the header must declare the methods in the IDL's order.
TEST_F(WebView2Declarations, EveryMethodSitsInTheIdlsSlot) {
    for (const auto& declared : declared_interfaces) {
        SCOPED_TRACE(declared.name);
        ASSERT_TRUE(sdk->interfaces.contains(declared.name)) << "not in the IDL";
        const auto& methods = sdk->interfaces.at(declared.name).methods;
        for (const auto& method : declared.methods) {
            // A method that the IDL lists only under a base is not found here, so inherited
            // methods cannot be checked under a derived interface.
            const auto found = std::find(methods.begin(), methods.end(), method.name);
            ASSERT_NE(found, methods.end()) << method.name << " is not a method of it in the IDL";
            // Example: the third own method of an interface deriving straight from IUnknown is
            // expected at 3 + 2 = 5.
            const std::size_t idl_slot = inherited_slots(declared.name) + (found - methods.begin());
            // A non-virtual member yields not_virtual and so fails here too.
            EXPECT_EQ(method.slot, idl_slot) << method.name;
        }
    }
}

TEST_F(WebView2Declarations, EveryEnumeratorHasTheIdlsValue) {
    // Only the table's enumerators are checked here; the coverage test ties the table to the
    // header.
    for (const auto& [name, value] : declared_enumerators) {
        const auto found = sdk->enumerators.find(name);
        ASSERT_NE(found, sdk->enumerators.end()) << name << " is not in the IDL";
        // A name that is found but has a different value fails without stopping the loop, unlike a
        // missing name.
        EXPECT_EQ(value, found->second) << name;
    }
}

// The tables above are what the checks see; the header is what the backend
// compiles. They must name the same interfaces, methods and enumerators.
TEST_F(WebView2Declarations, TheChecksCoverEveryDeclarationOfTheHeader) {
    // Both sets use the same keys: interface names, Interface::method pairs and bare enumerator
    // names. Qualifying the methods keeps same-named ones, such as get_Uri, apart.
    std::set<std::string> in_header, checked;
    for (const auto& [name, declared] : ours->interfaces) {
        in_header.insert(name);
        for (const auto& method : declared.methods) in_header.insert(name + "::" + method);
    }
    // Only the names are needed here; the header's enumerator values are not compared.
    for (const auto& name : ours->enumerators | std::views::keys) in_header.insert(name);
    for (const auto& declared : declared_interfaces) {
        checked.insert(declared.name);
        for (const auto& method : declared.methods) checked.insert(declared.name + "::" + method.name);
    }
    for (const auto& enumerator : declared_enumerators) checked.insert(enumerator.name);

    // unchecked holds header declarations that no table tests; not_in_header holds table entries
    // that the header does not declare under that interface.
    std::vector<std::string> unchecked, not_in_header;
    // std::set iterates in sorted order, as set_difference requires of both inputs.
    std::ranges::set_difference(in_header, checked, std::back_inserter(unchecked));
    std::ranges::set_difference(checked, in_header, std::back_inserter(not_in_header));
    // Comparing with an empty vector makes a failure print the offending names.
    EXPECT_EQ(unchecked, std::vector<std::string>{});
    EXPECT_EQ(not_in_header, std::vector<std::string>{});
}

}  // namespace
