#include "assets/webview_origin.h"

namespace platform {

std::string webview_origin(const url::Url& first_url) {
    const std::string scheme(first_url.scheme());
    // A data: URL's origin is opaque, and serialises as "null".
    if (scheme == "http" || scheme == "https" || scheme == "data") return first_url.origin().serialize();
    return scheme + "://localhost";
}

}  // namespace platform
