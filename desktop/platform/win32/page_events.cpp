// winsock2.h before windows.h, for the IP helper's notifications.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include "page_events.h"

#include <optional>
#include <utility>

namespace platform::win32 {
namespace {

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

// Runs on a thread of the system's.
void CALLBACK address_changed(void* events, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE type) {
    if (type == MibAddInstance) static_cast<PageEvents*>(events)->address_added();
}

}  // namespace

// A system that cannot tell leaves the timed retries.
PageEvents::PageEvents(WebViewClient& client, MainThread& main_thread) : client_(client), main_thread_(main_thread) {
    NotifyUnicastIpAddressChange(AF_UNSPEC, address_changed, this, FALSE, &address_changes_);
}

// Only a task goes to the loop.
void PageEvents::address_added() {
    main_thread_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) client_.network_back();
    });
}

// Waits for a notification on its way; what it posts finds this gone.
PageEvents::~PageEvents() {
    if (address_changes_) CancelMibChangeNotify2(address_changes_);
}

bool PageEvents::admit(UINT64 navigation, const std::string& uri, bool by_user) {
    // Only the first navigation after NavigateToString can be its own.
    const bool own_page = std::exchange(own_page_pending_, false) && own_page_address(uri);
    if (!own_page && !client_.allow_navigation({uri, by_user})) return false;
    navigations_[navigation] = {uri, own_page};
    return true;
}

void PageEvents::completed(UINT64 navigation, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const auto found = navigations_.find(navigation);
    if (found == navigations_.end()) return;  // refused: the page stayed
    const Navigation ended = std::move(found->second);
    navigations_.erase(found);
    if (ended.own_page) {
        if (success) client_.own_page_committed();
        return;
    }
    if (success) client_.committed(ended.uri);
    else if (const auto failure = connection_failure(status)) client_.load_failed(ended.uri, *failure);
}

void PageEvents::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        process_ended();
        return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // Raised again every few seconds while the page does not answer;
        // nothing says when it does.
        client_.responsive(false);
        return;
    default:
        // Frames' renderers, the GPU and utility processes: the runtime
        // starts them again itself, and the page goes on.
        return;
    }
}

// The navigations under way ended with the process. Told from the loop, not
// inside the runtime's event handler.
void PageEvents::process_ended() {
    navigations_.clear();
    main_thread_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) client_.process_ended();
    });
}

}  // namespace platform::win32
