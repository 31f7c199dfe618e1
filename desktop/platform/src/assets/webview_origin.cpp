#include "platform/assets/webview_origin.h"

namespace platform {

std::string webview_origin(const url::Url& first_url) {
    const std::string& scheme = first_url.scheme();
    if (scheme == "http" || scheme == "https") {
        // The parser already drops a port that is the scheme's default.
        std::string origin = scheme + "://" + first_url.hostname();
        if (std::string port = first_url.port(); !port.empty()) origin += ":" + port;
        return origin;
    }
    if (scheme == "data") return "null";
    return scheme + "://localhost";
}

}  // namespace platform
