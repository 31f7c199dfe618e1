#pragma once
// Where web views reach the built-in assets: the private scheme's name and the
// URL form the web engine serves it under. WebKitGTK answers the scheme itself
// ("orvanta://localhost/"); WebView2 reaches it as a host name
// ("http://orvanta.localhost/"). One value carries that choice to the lookup,
// the classification of calling documents, web-view origins and the probe.
#include <string>
#include <string_view>

namespace platform {

struct AssetOrigin {
    std::string scheme;    // "orvanta"
    std::string base_url;  // the application base URL, ending in "/"

    // The path of a request behind the base URL, "/" included ("/assets/a.js"
    // for "<base>assets/a.js?v=1"); empty when the request is not under it.
    std::string_view request_path(std::string_view request_url) const;
};

// "<scheme>://localhost/": the scheme answered by the engine itself.
AssetOrigin scheme_asset_origin(std::string_view scheme);
// "http://<scheme>.localhost/": the scheme reached as a host of its own.
AssetOrigin host_asset_origin(std::string_view scheme);

}  // namespace platform
