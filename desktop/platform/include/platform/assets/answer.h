#pragma once
// The answer to a web view's request on the asset scheme. Both the web
// views' scheme handler and the command-line probe build answers here.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/asset_origin.h"
#include "platform/assets/content_security.h"
#include "platform/context.h"

namespace platform {

// A response header. Names are the platform's own constants, so only values
// are copied.
using AssetHeader = std::pair<std::string_view, std::string>;

struct AssetAnswer {
    int status = 200;
    std::vector<AssetHeader> headers;  // in order
    std::string body;
};

// Answers `request_url` (under the asset origin's base URL,
// "app://localhost/index.html") from the context's asset table. `webview_origin` goes into
// Access-Control-Allow-Origin. The request's method, headers and body make no
// difference, so they are not asked for. Safe to call from any thread.
AssetAnswer answer_asset_request(const Context& context, const AssetOrigin& origin,
                                 std::string_view request_url,
                                 std::string_view webview_origin,
                                 const NonceSource& nonce = random_nonce);

}  // namespace platform
