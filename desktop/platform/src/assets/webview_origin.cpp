#include "platform/assets/webview_origin.h"

namespace platform {

std::string webview_origin(const url::Url& first_url) {
    const std::string scheme(first_url.scheme());
    if (scheme == "http" || scheme == "https") {
        // The parser already drops a port that is the scheme's default, and
        // host() is hostname[:port].
        return scheme + "://" + std::string(first_url.host());
    }
    if (scheme == "data") return "null";
    return scheme + "://localhost";
}

}  // namespace platform
