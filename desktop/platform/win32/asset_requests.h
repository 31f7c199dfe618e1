#pragma once
// The asset origin in a web view: its requests are answered by the
// platform's asset code on the Windows thread pool, and the answers handed
// to the runtime back on the main thread.
#include <string>

#include "web_view.h"

namespace platform::win32 {

Status serve_asset_origin(ICoreWebView2* web_view, const WebViewShared& shared, const std::string& webview_origin);

}  // namespace platform::win32
