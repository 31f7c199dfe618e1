#include <gtest/gtest.h>

#include "public_origin.h"

namespace {

using shell::origin_rule_text;

TEST(PublicOrigin, SourceIsTheValueOrTheDefault) {
    using Kind = platform::system::EnvironmentValue::Kind;
    EXPECT_EQ(shell::public_url_source({Kind::absent, {}}), "https://localhost");
    EXPECT_EQ(shell::public_url_source({Kind::not_unicode, {}}), "https://localhost");
    EXPECT_EQ(shell::public_url_source({Kind::text, ""}), "");  // empty is not absent
    EXPECT_EQ(shell::public_url_source({Kind::text, " https://ПРИМЕР.рф "}), " https://ПРИМЕР.рф ");
}

TEST(PublicOrigin, AcceptedValuesAndTheAddressOpened) {
    const struct { const char* value; const char* opened; } cases[] = {
        {"https://localhost", "https://localhost/"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com/", "https://example.com/"},
        {"HTTPS://EXAMPLE.COM", "https://example.com/"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"https://example.com:443", "https://example.com/"},
        {"  https://example.com \t", "https://example.com/"},
        {"https://exa\tmple.com\n", "https://example.com/"},
        {"https://user:secret@example.com", "https://user:secret@example.com/"},
        {"https://[::1]:8443", "https://[::1]:8443/"},
        {"https://127.0.0.1", "https://127.0.0.1/"},
        {"https://пример.рф", "https://xn--e1afmkfd.xn--p1ai/"},
    };
    for (auto c : cases) {
        auto resolved = shell::resolve_public_origin(c.value);
        ASSERT_TRUE(resolved) << c.value << ": " << resolved.error().describe();
        EXPECT_EQ(resolved->href(), c.opened) << c.value;
    }
}

TEST(PublicOrigin, RefusedValuesAndTheirTexts) {
    const struct { const char* value; std::string_view text; } cases[] = {
        {"", "relative URL without a base"},
        {"example.com", "relative URL without a base"},
        {"/login", "relative URL without a base"},
        {"example.com:8443", origin_rule_text},  // the host becomes the scheme
        {"localhost:8443", origin_rule_text},
        {"http://example.com", origin_rule_text},
        {"wss://example.com", origin_rule_text},
        {"https://example.com/login", origin_rule_text},
        {"https://example.com//", origin_rule_text},
        {"https://example.com/?", origin_rule_text},
        {"https://example.com/?a=1", origin_rule_text},
        {"https://example.com#", origin_rule_text},
        {"https://example.com/#top", origin_rule_text},
        {"https://", "empty host"},
        {"https://example.com:65536", "invalid port number"},
        {"https://example.com:8o", "invalid port number"},
        {"https://1.2.3.256", "invalid IPv4 address"},
        {"https://0x7g.1", "invalid IPv4 address"},
        {"https://[::1", "invalid IPv6 address"},
        {"https://exa<mple.com", "invalid domain character"},
        {"https://\u200d.example", "invalid international domain name"},  // a lone joiner
        {"https://\u064aa.example", "invalid international domain name"},  // mixed directions
    };
    for (auto c : cases) {
        auto resolved = shell::resolve_public_origin(c.value);
        ASSERT_FALSE(resolved) << c.value;
        EXPECT_EQ(resolved.error().describe(), c.text) << c.value;
    }
}

}  // namespace
