// The cases the product leans on: the navigation test's origin comparison,
// the public origin's normal form and the failure texts of start-up.
// The public conformance files cover the parser as a whole.
#include <gtest/gtest.h>

#include "url/url.h"

namespace {

url::Origin origin_of(const char* text) {
    auto parsed = url::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed ? parsed->origin() : url::Origin::opaque();
}

struct OriginPair {
    const char* a;
    const char* b;
    bool same;
};

class OriginEquality : public testing::TestWithParam<OriginPair> {};

TEST_P(OriginEquality, ComparesParsedTuples) {
    const OriginPair& pair = GetParam();
    EXPECT_EQ(origin_of(pair.a) == origin_of(pair.b), pair.same) << pair.a << " vs " << pair.b;
    EXPECT_EQ(origin_of(pair.b) == origin_of(pair.a), pair.same) << pair.b << " vs " << pair.a;
}

INSTANTIATE_TEST_SUITE_P(
    Url, OriginEquality,
    testing::Values(
        // Paths, queries, fragments, credentials and the default port do not matter.
        OriginPair{"https://example.com/", "https://EXAMPLE.com:443/a/b?c=d#e", true},
        OriginPair{"https://example.com/", "https://user:secret@example.com/", true},
        OriginPair{"https://example.com/", "https:\\\\example.com\\a", true},
        OriginPair{"https://example.com/", "https://exa\tmple.com/", true},
        OriginPair{"https://example.com/", "https://%65xample.com/", true},
        OriginPair{"https://example.com/", "  https://example.com/ \n", true},
        OriginPair{"https://xn--fa-hia.example/", "https://faß.example/", true},
        // Scheme, port and host each count.
        OriginPair{"https://example.com/", "http://example.com/", false},
        OriginPair{"https://example.com/", "wss://example.com/", false},
        OriginPair{"https://example.com/", "https://example.com:8443/", false},
        OriginPair{"https://example.com/", "https://example.com./", false},
        OriginPair{"https://example.com/", "https://example.com.evil.net/", false},
        OriginPair{"https://example.com/", "https://example.com@evil.net/", false},
        OriginPair{"https://example.com/", "https://evil.net\\@example.com/", false},
        OriginPair{"https://example.com:8443/", "https://example.com:8443/x", true},
        // Addresses compare by value, and never equal a domain naming the same machine.
        OriginPair{"https://127.0.0.1/", "https://0x7f.1/", true},
        OriginPair{"https://127.0.0.1/", "https://2130706433/", true},
        OriginPair{"https://127.0.0.1/", "https://0177.0.0.01/", true},
        OriginPair{"https://127.0.0.1/", "https://127.0.0.1./", true},
        OriginPair{"https://127.0.0.1/", "https://localhost/", false},
        OriginPair{"https://127.0.0.1/", "https://[::ffff:127.0.0.1]/", false},
        OriginPair{"https://[::1]/", "https://[0:0:0:0:0:0:0:1]/", true},
        OriginPair{"https://[::1]/", "https://localhost/", false},
        // A blob URL of a web page has that page's origin.
        OriginPair{"https://example.com/", "blob:https://example.com/0f2b3c", true},
        OriginPair{"https://example.com/", "blob:https://example.com:443/", true},
        OriginPair{"https://example.com/", "blob:blob:https://example.com/", false},
        OriginPair{"ftp://example.com/", "blob:ftp://example.com/", false},
        // Opaque origins equal nothing, themselves included.
        OriginPair{"data:text/html,hi", "data:text/html,hi", false},
        OriginPair{"about:blank", "about:blank", false},
        OriginPair{"file:///etc/passwd", "file:///etc/passwd", false},
        OriginPair{"asset://localhost/index.html", "asset://localhost/index.html", false},
        OriginPair{"blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", "blob:d3958f5c-0777-0845-9dcf-2cb28783acaf",
                   false}));

TEST(UrlOrigin, OpaqueEqualsNotEvenTheSameObject) {
    url::Origin opaque = url::Origin::opaque();
    EXPECT_FALSE(opaque == opaque);
    EXPECT_TRUE(opaque.is_opaque());
    EXPECT_EQ(opaque.serialize(), "null");
}

TEST(UrlOrigin, TupleHoldsParsedHostAndDropsDefaultPort) {
    url::Origin origin = origin_of("https://EXAMPLE.com:443/path");
    ASSERT_FALSE(origin.is_opaque());
    EXPECT_EQ(origin.scheme(), "https");
    EXPECT_EQ(origin.host(), url::Host(url::Domain{"example.com"}));
    EXPECT_EQ(origin.port(), std::nullopt);
    EXPECT_EQ(origin.serialize(), "https://example.com");

    EXPECT_EQ(origin_of("https://example.com:8443/").port(), 8443);
    EXPECT_EQ(origin_of("https://example.com:8443/").serialize(), "https://example.com:8443");
    EXPECT_EQ(origin_of("http://0x7f.1:80/").host(), url::Host(url::IPv4Address{0x7F000001}));
    EXPECT_EQ(origin_of("http://[::1]:8080/").serialize(), "http://[::1]:8080");
}

struct Normalised {
    const char* input;
    const char* href;
};

class Normalisation : public testing::TestWithParam<Normalised> {};

TEST_P(Normalisation, GivesHref) {
    auto parsed = url::parse(GetParam().input);
    ASSERT_TRUE(parsed.ok()) << GetParam().input << ": " << url::describe(parsed.error());
    EXPECT_EQ(parsed->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(
    Url, Normalisation,
    testing::Values(Normalised{"https://EXAMPLE.com:443", "https://example.com/"},
                    Normalised{"HTTPS://example.com/a/./b/../c", "https://example.com/a/c"},
                    Normalised{"https://example.com/%2e%2E/x", "https://example.com/x"},
                    Normalised{"https://0x7f.1/", "https://127.0.0.1/"},
                    Normalised{"https://[0:0:0:0:1:0:0:1]/", "https://[::1:0:0:1]/"},
                    Normalised{"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
                    Normalised{"https://Bücher.de/ü?ü#ü", "https://xn--bcher-kva.de/%C3%BC?%C3%BC#%C3%BC"},
                    Normalised{"https://example.com?", "https://example.com/?"},
                    Normalised{"https://example.com#", "https://example.com/#"},
                    // Ill-formed UTF-8 reads as U+FFFD, as a web engine decodes it.
                    Normalised{"https://example.com/\xFF\xC3", "https://example.com/%EF%BF%BD%EF%BF%BD"}));

TEST(UrlComponents, GettersOfAFullUrl) {
    auto parsed = url::parse("https://user:pa%20ss@Example.com:8443/a/b?x=1&y#frag");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->protocol(), "https:");
    EXPECT_EQ(parsed->username(), "user");
    EXPECT_EQ(parsed->password(), "pa%20ss");
    EXPECT_EQ(parsed->host(), "example.com:8443");
    EXPECT_EQ(parsed->hostname(), "example.com");
    EXPECT_EQ(parsed->port(), "8443");
    EXPECT_EQ(parsed->pathname(), "/a/b");
    EXPECT_EQ(parsed->search(), "?x=1&y");
    EXPECT_EQ(parsed->hash(), "#frag");
    // The public origin's form: an empty query or fragment is still there.
    auto bare = url::parse("https://example.com/?#");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->search(), "");
    EXPECT_EQ(bare->query(), std::optional<std::string>(""));
    EXPECT_EQ(bare->fragment(), std::optional<std::string>(""));
}

TEST(UrlComponents, RelativeToABase) {
    auto base = url::parse("https://example.com/a/b?q#f");
    ASSERT_TRUE(base.ok());
    struct Case {
        const char* input;
        const char* href;
    } cases[] = {
        {"c", "https://example.com/a/c"},
        {"../c", "https://example.com/c"},
        {"/c", "https://example.com/c"},
        {"?z", "https://example.com/a/b?z"},
        {"#g", "https://example.com/a/b?q#g"},
        {"//other.net/x", "https://other.net/x"},
        {"\\\\other.net\\x", "https://other.net/x"},
        {"http:c", "http://c/"},
        {"https:c", "https://example.com/a/c"},
    };
    for (const Case& c : cases) {
        auto parsed = url::parse(c.input, &base.value());
        ASSERT_TRUE(parsed.ok()) << c.input;
        EXPECT_EQ(parsed->href(), c.href) << c.input;
    }
}

struct Refused {
    const char* input;
    url::ParseError error;
    const char* text;
};

class Failures : public testing::TestWithParam<Refused> {};

TEST_P(Failures, NameTheirKind) {
    auto parsed = url::parse(GetParam().input);
    ASSERT_FALSE(parsed.ok()) << GetParam().input << " parsed as " << parsed->href();
    EXPECT_EQ(parsed.error(), GetParam().error) << GetParam().input;
    EXPECT_EQ(url::describe(parsed.error()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Url, Failures,
    testing::Values(
        Refused{"", url::ParseError::relative_url_without_base, "relative URL without a base"},
        Refused{"example.com", url::ParseError::relative_url_without_base, "relative URL without a base"},
        Refused{"//example.com/", url::ParseError::relative_url_without_base, "relative URL without a base"},
        Refused{"https://", url::ParseError::empty_host, "empty host"},
        Refused{"https://:443/", url::ParseError::empty_host, "empty host"},
        Refused{"https://user@/", url::ParseError::empty_host, "empty host"},
        Refused{"https://example.com:65536/", url::ParseError::invalid_port_number, "invalid port number"},
        Refused{"https://example.com:44x/", url::ParseError::invalid_port_number, "invalid port number"},
        Refused{"https://example.com:99999999999999999999/", url::ParseError::invalid_port_number,
                "invalid port number"},
        Refused{"https://1.2.3.256/", url::ParseError::invalid_ipv4_address, "invalid IPv4 address"},
        Refused{"https://1.2.3.4.5/", url::ParseError::invalid_ipv4_address, "invalid IPv4 address"},
        Refused{"https://0x100000000/", url::ParseError::invalid_ipv4_address, "invalid IPv4 address"},
        Refused{"https://example.09/", url::ParseError::invalid_ipv4_address, "invalid IPv4 address"},
        Refused{"https://[::1/", url::ParseError::invalid_ipv6_address, "invalid IPv6 address"},
        Refused{"https://[1:2:3:4:5:6:7:8:9]/", url::ParseError::invalid_ipv6_address, "invalid IPv6 address"},
        Refused{"https://[::1.2.3.04]/", url::ParseError::invalid_ipv6_address, "invalid IPv6 address"},
        Refused{"https://exa mple.com/", url::ParseError::invalid_domain_character, "invalid domain character"},
        Refused{"https://ex%00ample.com/", url::ParseError::invalid_domain_character, "invalid domain character"},
        Refused{"https://ex%25ample.com/", url::ParseError::invalid_domain_character, "invalid domain character"},
        Refused{"sc://a<b/", url::ParseError::invalid_domain_character, "invalid domain character"},
        Refused{"https://\xE2\x80\x8D.example/", url::ParseError::invalid_international_domain_name,
                "invalid international domain name"},
        Refused{"https://%C2%AD/", url::ParseError::invalid_international_domain_name,
                "invalid international domain name"},
        Refused{"https://%FF.example/", url::ParseError::invalid_international_domain_name,
                "invalid international domain name"}));

TEST(UrlHosts, DomainToAsciiAndHostSerialiser) {
    EXPECT_EQ(url::domain_to_ascii("EXAMPLE.com").value(), "example.com");
    EXPECT_EQ(url::domain_to_ascii("Bücher.de").value(), "xn--bcher-kva.de");
    EXPECT_EQ(url::domain_to_ascii("a\xC2\xAD" "b").value(), "ab");
    EXPECT_EQ(url::domain_to_ascii("a\x1f" "b").error(), url::ParseError::invalid_domain_character);
    EXPECT_EQ(url::domain_to_ascii("").error(), url::ParseError::invalid_international_domain_name);

    EXPECT_EQ(url::serialize_host(url::IPv4Address{0xC0A80001}), "192.168.0.1");
    EXPECT_EQ(url::serialize_host(url::IPv6Address{0, 0, 0, 0, 0, 0, 0, 0}), "[::]");
    EXPECT_EQ(url::serialize_host(url::IPv6Address{1, 0, 0, 0, 0, 0, 0, 0}), "[1::]");
    EXPECT_EQ(url::serialize_host(url::IPv6Address{1, 0, 2, 0, 0, 3, 0, 0xabcd}), "[1:0:2::3:0:abcd]");
    EXPECT_EQ(url::serialize_host(url::OpaqueHost{"a%20b"}), "a%20b");
}

}  // namespace
