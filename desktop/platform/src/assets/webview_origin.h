#pragma once
// The origin a web view names in Access-Control-Allow-Origin of its asset
// answers, worked out once from the first URL the web view opens.
#include <string>

#include "url/url.h"

namespace platform {

// http(s): scheme "://" host, and ":" port when it is not the scheme's
// default; data: "null"; any other scheme: "<scheme>://localhost", formed
// like the asset origin.
std::string webview_origin(const url::Url& first_url);

}  // namespace platform
