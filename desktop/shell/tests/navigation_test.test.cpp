#include <gtest/gtest.h>

#include "navigation_test.h"

namespace {

shell::PublicOriginNavigationTest test_for(const char* public_url) {
    auto parsed = url::parse(public_url);
    EXPECT_TRUE(parsed) << public_url;
    return shell::PublicOriginNavigationTest(parsed->origin());
}

TEST(NavigationTest, AllowsOnlyThePublicOrigin) {
    const struct { const char* public_url; const char* target; bool allowed; } cases[] = {
        {"https://example.com/", "https://example.com/", true},
        {"https://example.com/", "https://example.com/login?next=%2F#top", true},
        {"https://example.com/", "https://EXAMPLE.com:443/a/../b", true},
        {"https://example.com/", "blob:https://example.com/0b0e2c1a", true},
        {"https://example.com:8443/", "https://example.com:8443/api", true},
        {"https://127.0.0.1/", "https://2130706433/", true},           // the same address, written otherwise
        {"https://[::1]/", "https://[0:0::1]/x", true},
        {"https://xn--e1afmkfd.xn--p1ai/", "https://ПРИМЕР.рф/", true}, // compared after IDNA

        {"https://example.com/", "http://example.com/", false},
        {"https://example.com/", "https://example.com:8443/", false},
        {"https://example.com:8443/", "https://example.com/", false},
        {"https://example.com/", "https://other.example/", false},
        {"https://example.com/", "https://example.com.evil.test/", false},
        {"https://example.com/", "wss://example.com/", false},
        {"https://example.com/", "about:blank", false},
        {"https://example.com/", "data:text/html,<p>hi</p>", false},
        {"https://example.com/", "blob:https://other.example/0b0e2c1a", false},
        {"https://example.com/", "blob:null/0b0e2c1a", false},
        {"https://example.com/", "file:///etc/passwd", false},
        {"https://example.com/", "javascript:alert(1)", false},
        {"https://example.com/", "orvanta://localhost/index.html", false},
        {"https://example.com/", "http://orvanta.localhost/", false},
        {"https://localhost/", "https://127.0.0.1/", false},            // a domain never equals an address
        {"https://example.com/", "https://exa mple.com/", false},       // does not parse
        {"https://example.com/", "/relative", false},
        {"https://example.com/", "", false},
    };
    for (auto c : cases)
        EXPECT_EQ(test_for(c.public_url)(c.target), c.allowed) << c.public_url << " -> " << c.target;
}

}  // namespace
