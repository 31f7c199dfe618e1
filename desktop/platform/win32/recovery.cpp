// winsock2.h before windows.h, for the IP helper's notifications.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include "recovery.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "dpi.h"
#include "system/windows_text.h"
#include "url/url.h"

namespace platform::win32 {
namespace {

// The bar's own messages, posted so that what they do runs from the loop,
// not inside the runtime's event handler or the system's callback.
constexpr UINT process_ended_message = WM_APP + 1;
constexpr UINT address_added_message = WM_APP + 2;
constexpr UINT probed_message = WM_APP + 3;  // wparam: whether the server accepted
constexpr UINT_PTR wake_timer = 1;
constexpr UINT_PTR answering_timer = 2;
constexpr int first_button_id = 1;  // a button's id is this + its RecoveryChoice

// The runtime raises "unresponsive" again every few seconds while the page
// does not answer, and says nothing when it answers again: a page it has
// been quiet about this long answers.
constexpr UINT answering_after_ms = 15'000;
// After "Подождать" the rule asks again once its wait is over: only a page
// the runtime calls unresponsive again after the press is asked about, and
// one it has been quiet about since counts as answering before then.
constexpr UINT answering_after_wait_ms = 9'000;
static_assert(std::chrono::milliseconds(answering_after_wait_ms) < PageRecovery::wait_again);

// Which reason a failed navigation gives, or nothing for one that did not
// fail for want of the server (cancelled, refused, a client certificate or a
// login asked for): the runtime's own page shows then.
std::optional<ConnectionFailure> connection_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
        return ConnectionFailure::untrusted_certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        return ConnectionFailure::no_connection;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return ConnectionFailure::unknown_name;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        return ConnectionFailure::no_answer;
    default:
        return std::nullopt;
    }
}

// What NavigateToString's navigation starts as: the runtime names the
// content's data: address, and the document is about:blank.
bool own_page_address(const std::string& uri) { return uri.starts_with("data:") || uri == "about:blank"; }

// The bar's class is named after its window's ("<identifier>.window.recovery-bar").
std::wstring bar_class_of(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return std::wstring(name) + L".recovery-bar";
}

Status register_bar_class(HINSTANCE instance, const std::wstring& bar_class, WNDPROC procedure) {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    if (GetClassInfoExW(instance, bar_class.c_str(), &klass)) return Done{};
    klass.lpfnWndProc = procedure;
    klass.hInstance = instance;
    klass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    klass.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    klass.lpszClassName = bar_class.c_str();
    if (!RegisterClassExW(&klass)) return fail(system::error_text(GetLastError()));
    return Done{};
}

HFONT message_font() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

int text_width(HWND control, HFONT font) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    HDC context = GetDC(control);
    HGDIOBJ old = SelectObject(context, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(context, text.c_str(), length, &size);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return size.cx;
}

// Runs on a thread of the system's: only a message goes to the bar.
void CALLBACK address_changed(void* bar, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE type) {
    if (type == MibAddInstance) PostMessageW(static_cast<HWND>(bar), address_added_message, 0, 0);
}

// Whether a TCP connection to `host`:`port` is accepted within the probe's
// time. Runs on a thread of its own: a name lookup may block.
bool accepts_connections(const std::string& host, const std::string& port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    bool accepted = false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) == 0) {
        for (const addrinfo* address = addresses; address && !accepted; address = address->ai_next) {
            SOCKET connection = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
            if (connection == INVALID_SOCKET) continue;
            u_long non_blocking = 1;
            ioctlsocket(connection, FIONBIO, &non_blocking);
            if (connect(connection, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
                accepted = true;
            } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(connection, &writable);
                FD_SET(connection, &failed);
                timeval limit{static_cast<long>(PageRecovery::probe_every.count()), 0};
                accepted = select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(connection, &writable);
            }
            closesocket(connection);
        }
        freeaddrinfo(addresses);
    }
    WSACleanup();
    return accepted;
}

}  // namespace

Recovery::Recovery(RecoveredWebView& web_view, const NativeWindowRequest& request, WebViewClient& client)
    : web_view_(web_view),
      may_open_([&client](std::string_view target) { return client.allow_navigation(target); }),
      rules_(*this, request.url, may_open_, request.no_connection_heading) {}

Result<std::unique_ptr<Recovery>> Recovery::attach(HWND window, RecoveredWebView& web_view,
                                                   const NativeWindowRequest& request, WebViewClient& client) {
    std::unique_ptr<Recovery> recovery(new Recovery(web_view, request, client));
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const std::wstring bar_class = bar_class_of(window);
    if (auto registered = register_bar_class(instance, bar_class, bar_procedure); !registered)
        return fail("cannot register the recovery bar's class: " + registered.error().describe());
    HWND bar = CreateWindowExW(0, bar_class.c_str(), L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, window, nullptr, instance,
                               recovery.get());
    if (!bar) return fail("cannot make the recovery bar: " + system::error_text(GetLastError()));
    recovery->bar_ = bar;
    recovery->font_ = message_font();
    recovery->text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE,
                                      0, 0, 0, 0, bar, nullptr, instance, nullptr);
    if (!recovery->text_) return fail("cannot make the recovery bar: " + system::error_text(GetLastError()));
    if (recovery->font_) SendMessageW(recovery->text_, WM_SETFONT, reinterpret_cast<WPARAM>(recovery->font_), FALSE);
    // A system that cannot tell leaves the timed retries.
    NotifyUnicastIpAddressChange(AF_UNSPEC, address_changed, bar, FALSE, &recovery->address_changes_);
    return recovery;
}

Recovery::~Recovery() {
    // Waits for a notification on its way; what it posts finds no window.
    if (address_changes_) CancelMibChangeNotify2(address_changes_);
    if (bar_) {
        SetWindowLongPtrW(bar_, GWLP_USERDATA, 0);
        DestroyWindow(bar_);
    }
    if (font_) DeleteObject(font_);
}

int Recovery::place_bar(const RECT& client) {
    if (!IsWindowVisible(bar_)) return 0;
    const int dpi = static_cast<int>(window_dpi(bar_));
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const int width = client.right - client.left;
    const int height = scaled(40);
    const int margin = scaled(6);
    SetWindowPos(bar_, HWND_TOP, client.left, client.top, width, height, SWP_NOACTIVATE);
    // The buttons from the right, the text in what is left.
    int right = width - margin;
    for (int choice = 2; choice >= 0; --choice) {
        HWND button = buttons_[choice];
        if (!button || !IsWindowVisible(button)) continue;
        const int button_width = text_width(button, font_) + scaled(24);
        right -= button_width;
        SetWindowPos(button, nullptr, right, margin, button_width, height - 2 * margin, SWP_NOZORDER | SWP_NOACTIVATE);
        right -= margin;
    }
    SetWindowPos(text_, nullptr, scaled(12), 0, std::max(right - scaled(12), 0), height,
                            SWP_NOZORDER | SWP_NOACTIVATE);
    return height;
}

bool Recovery::admit(UINT64 navigation, const std::string& uri) {
    // Only the first navigation after NavigateToString can be its own.
    const bool own_page = std::exchange(own_page_pending_, false) && own_page_address(uri);
    if (!own_page && !may_open_(uri)) return false;
    navigations_[navigation] = {uri, own_page};
    return true;
}

void Recovery::completed(UINT64 navigation, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const auto found = navigations_.find(navigation);
    if (found == navigations_.end()) return;  // refused: the page stayed
    const Navigation ended = std::move(found->second);
    navigations_.erase(found);
    if (ended.own_page) return;
    if (success) rules_.committed(ended.uri);
    else if (const auto failure = connection_failure(status)) rules_.load_failed(ended.uri, *failure);
}

void Recovery::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // The navigations under way ended with the process.
        navigations_.clear();
        PostMessageW(bar_, process_ended_message, 0, 0);
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        rules_.responsive(false);
        SetTimer(bar_, answering_timer, answering_after_ms, nullptr);
        return;
    default:
        // Frames' renderers, the GPU and utility processes: the runtime
        // starts them again itself, and the page goes on.
        return;
    }
}

void Recovery::web_view_lost() {
    PostMessageW(bar_, process_ended_message, 0, 0);
}

LRESULT CALLBACK Recovery::bar_procedure(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Recovery*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
    if (self && self->bar_ == bar) return self->handle(message, wparam, lparam);
    return DefWindowProcW(bar, message, wparam, lparam);
}

LRESULT Recovery::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
            const int choice = LOWORD(wparam) - first_button_id;
            if (choice < 0 || choice >= 3) return 0;
            rules_.chosen(static_cast<RecoveryChoice>(choice));
            if (static_cast<RecoveryChoice>(choice) == RecoveryChoice::wait)
                SetTimer(bar_, answering_timer, answering_after_wait_ms, nullptr);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOTEXT));
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    case WM_TIMER:
        KillTimer(bar_, wparam);
        if (wparam == wake_timer) rules_.wake();
        if (wparam == answering_timer) rules_.responsive(true);
        return 0;
    case process_ended_message:
        rules_.process_ended();
        return 0;
    case address_added_message:
        rules_.network_back();
        return 0;
    case probed_message:
        probing_ = false;
        rules_.probed(wparam != 0);
        return 0;
    default:
        return DefWindowProcW(bar_, message, wparam, lparam);
    }
}

void Recovery::load(const std::string& url) {
    own_page_pending_ = false;
    web_view_.open_page(url);
}

// The failed address is not the page's: WebView2 shows a string as
// about:blank, and the retry button names the page to open.
void Recovery::show_page(const std::string& html, const std::string&) {
    own_page_pending_ = true;
    web_view_.open_own_page(html);
}

void Recovery::end_page_process() {
    web_view_.close_web_view();
    PostMessageW(bar_, process_ended_message, 0, 0);
}

void Recovery::show_notice(const RecoveryNotice& notice) {
    SetWindowTextW(text_, system::to_utf16(notice.text).c_str());
    for (HWND button : buttons_)
        if (button) ShowWindow(button, SW_HIDE);
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(bar_, GWLP_HINSTANCE));
    for (const RecoveryNotice::Button& button : notice.buttons) {
        const int choice = static_cast<int>(button.choice);
        HWND& control = buttons_[choice];
        if (!control) {
            control = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, bar_,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(first_button_id + choice)),
                                      instance, nullptr);
            if (!control) continue;
            if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
        SetWindowTextW(control, system::to_utf16(button.label).c_str());
        ShowWindow(control, SW_SHOWNA);
    }
    ShowWindow(bar_, SW_SHOWNA);
    web_view_.bar_changed();
}

void Recovery::hide_notice() {
    ShowWindow(bar_, SW_HIDE);
    web_view_.bar_changed();
}

// The answer comes to the bar as a message; one that finds the bar gone is lost.
void Recovery::probe(const std::string& url) {
    const auto parsed = url::parse(url);
    if (!parsed || probing_) return;
    std::string host(parsed->hostname());
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);  // an IPv6 address
    std::string port(parsed->port());
    if (port.empty()) port = "443";
    probing_ = true;
    std::thread([bar = bar_, host = std::move(host), port = std::move(port)] {
        PostMessageW(bar, probed_message, accepts_connections(host, port), 0);
    }).detach();
}

// A timer of the same id replaces the one before.
void Recovery::wake_after(std::chrono::milliseconds delay) {
    const auto milliseconds = std::max<long long>(delay.count(), USER_TIMER_MINIMUM);
    SetTimer(bar_, wake_timer, static_cast<UINT>(milliseconds), nullptr);
}

}  // namespace platform::win32
