/*
 * Tells whether a server takes TCP connections again: the URL's host is resolved and each address
 * is tried in turn with a non-blocking connect, waiting up to the limit on each, until one is
 * accepted.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "probe.h"

#include "url/url.h"

namespace platform::win32 {

bool accepts_connections(const std::string& url, std::chrono::seconds limit) {
    const auto parsed = url::parse(url);
    if (!parsed) return false;
    std::string host(parsed->hostname());
    // getaddrinfo wants the bare address, so "[::1]" becomes "::1".
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);  // an IPv6 address
    std::string port(parsed->port());
    if (port.empty()) port = "443";

    WSADATA data;
    // Winsock is started here and cleaned up at the end of each call, so the thread running the
    // probe needs no other setup.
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
                timeval wait{static_cast<long>(limit.count()), 0};
                // A failed connect shows in the exception set and a timeout makes select return 0,
                // so only a writable socket counts; a limit of 5 seconds gives a wait of {5, 0}.
                accepted = select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(connection, &writable);
            }
            closesocket(connection);
        }
        freeaddrinfo(addresses);
    }
    WSACleanup();
    return accepted;
}

}  // namespace platform::win32
