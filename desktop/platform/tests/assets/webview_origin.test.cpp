// The origin a web view names in Access-Control-Allow-Origin.
#include "assets/webview_origin.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Default ports are dropped while other ports are kept, and the scheme and host are lowered.
// Credentials, path, query and fragment are discarded. A data: URL gives "null". The custom and
// about: schemes give scheme plus host, with "localhost" when the URL has no host.
TEST(WebviewOrigin, FromTheFirstUrlTheWebViewOpens) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://orvanta.example.com/", "https://orvanta.example.com"},
        {"https://orvanta.example.com:443/login?x#y", "https://orvanta.example.com"},
        {"https://orvanta.example.com:8443/", "https://orvanta.example.com:8443"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"http://[::1]:1420/", "http://[::1]:1420"},
        {"HTTPS://User:pw@Example.COM/", "https://example.com"},
        {"data:text/html,<p>hi</p>", "null"},
        {"app://localhost/index.html", "app://localhost"},
        {"about:blank", "about://localhost"},
    };
    for (const auto& [text, origin] : cases) {
        SCOPED_TRACE(text);
        // The text must parse before its origin can be asked for.
        auto parsed = url::parse(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(webview_origin(*parsed), origin);
    }
}

}  // namespace
}  // namespace platform
