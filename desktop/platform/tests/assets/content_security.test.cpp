// The content-security treatment of pages: nonces, digests, "'self'", the
// switch against policy changes, and the header it ends in.
#include "platform/assets/content_security.h"

#include <gtest/gtest.h>

#include <regex>

#include "memory_table.h"
#include "platform/assets/answer.h"

namespace platform {
namespace {

// The origin the answer tests pass for the "app" scheme, which matches the asset scheme set in the
// test context below.
const platform::AssetOrigin app_origin = platform::scheme_asset_origin("app");

// Placeholder digests whose kind alone decides whether their text goes into script-src or
// style-src, as the expected headers show.
const CspDigest script_digest{DigestKind::script, "'sha256-SCRIPT'"};
const CspDigest style_digest{DigestKind::style, "'sha256-STYLE'"};

// Hands out 1, 2, 3, ... so the expected texts can be written down.
NonceSource counting() {
    // Each call pre-increments the captured counter, so the first nonce is 1, then 2, and so on.
    // This source never fails, unlike the empty-returning lambdas further down.
    return [n = std::uint64_t{0}]() mutable -> std::optional<std::uint64_t> { return ++n; };
}

// Spaces around directives and empty segments between semicolons are dropped. A directive with no
// sources keeps an empty list. A repeated directive keeps only its first occurrence, so "a"
// survives and "b" is lost. policy_header joins sources with spaces and directives with "; ".
TEST(ContentSecurity, PolicyTextSplitsIntoDirectives) {
    EXPECT_EQ(parse_policy(" default-src 'self' ;img-src * data:;; "),
              (PolicyDirectives{{"default-src", {"'self'"}}, {"img-src", {"*", "data:"}}}));
    EXPECT_EQ(parse_policy("upgrade-insecure-requests"),
              (PolicyDirectives{{"upgrade-insecure-requests", {}}}));
    EXPECT_EQ(parse_policy("script-src a; script-src b"), (PolicyDirectives{{"script-src", {"a"}}}));
    EXPECT_EQ(policy_header({{"default-src", {"'self'"}}, {"img-src", {"*", "data:"}}}),
              "default-src 'self'; img-src * data:");
}

// The nonces show the drawing order: both script placeholders are replaced first, as 1 and 2 in
// page order, and the style placeholder afterwards, as 3. Directives the policy lacks are appended
// after the given ones, each holding 'self', then its nonces, then its digests.
TEST(ContentSecurity, PlaceholdersBecomeNoncesAndDigestsAreAllowed) {
    std::string page =
        "<script nonce=\"__SCRIPT_NONCE__\"></script><style nonce=\"__STYLE_NONCE__\"></style>"
        "<script nonce=\"__SCRIPT_NONCE__\"></script>";
    auto header = apply_content_security_policy(page, std::string("default-src 'self'; img-src *"),
                                                std::vector{script_digest, style_digest}, {},
                                                counting());
    ASSERT_TRUE(header);
    EXPECT_EQ(page,
              "<script nonce=\"1\"></script><style nonce=\"3\"></style><script nonce=\"2\"></script>");
    EXPECT_EQ(*header,
              "default-src 'self'; img-src *; "
              "script-src 'self' 'nonce-1' 'nonce-2' 'sha256-SCRIPT'; "
              "style-src 'self' 'nonce-3' 'sha256-STYLE'");
}

// No placeholders means nothing is drawn. The existing script-src keeps its sources in order,
// 'self' is not added a second time, and only the digest is appended. No style-src appears because
// there is neither a style digest nor a style placeholder.
TEST(ContentSecurity, ExistingSourcesStayAndSelfIsNotRepeated) {
    std::string page = "<p>no placeholders</p>";
    PolicyDirectives policy{{"script-src", {"https://cdn.example", "'self'"}}};
    auto header = apply_content_security_policy(page, policy, std::vector{script_digest}, {},
                                                counting());
    ASSERT_TRUE(header);
    EXPECT_EQ(page, "<p>no placeholders</p>");
    EXPECT_EQ(*header, "script-src https://cdn.example 'self' 'sha256-SCRIPT'");
}

// With no nonces and no digests to add, the header is exactly the given policy text.
TEST(ContentSecurity, WithoutPlaceholdersOrDigestsThePolicyIsSentAsGiven) {
    std::string page = "<p>x</p>";
    auto header = apply_content_security_policy(page, std::string("default-src 'none'"), {}, {},
                                                counting());
    ASSERT_TRUE(header);
    EXPECT_EQ(*header, "default-src 'none'");
}

TEST(ContentSecurity, TheSwitchKeepsCoveredDirectivesUntouched) {
    const std::string original = "<script nonce=\"__SCRIPT_NONCE__\"></script>"
                                 "<style nonce=\"__STYLE_NONCE__\"></style>";
    const std::vector digests{script_digest, style_digest};

    std::string page = original;
    // A switch set to true leaves both the page and the header as given, even though digests are
    // passed.
    PolicyChangeSwitch all{true};
    auto header = apply_content_security_policy(page, std::string("default-src 'self'"), digests,
                                                all, counting());
    ASSERT_TRUE(header);
    EXPECT_EQ(page, original);
    EXPECT_EQ(*header, "default-src 'self'");

    page = original;
    // Naming script-src protects only that directive: its placeholder stays in the page, while the
    // style placeholder still draws a nonce. Because no script nonce was drawn first, the style
    // nonce is 1.
    PolicyChangeSwitch scripts_only{std::vector<std::string>{"script-src"}};
    header = apply_content_security_policy(page, std::string("default-src 'self'"), digests,
                                           scripts_only, counting());
    ASSERT_TRUE(header);
    EXPECT_EQ(page, "<script nonce=\"__SCRIPT_NONCE__\"></script><style nonce=\"1\"></style>");
    EXPECT_EQ(*header, "default-src 'self'; style-src 'self' 'nonce-1' 'sha256-STYLE'");
}

// An empty draw makes the whole result empty, rather than producing a policy that lacks that
// nonce.
TEST(ContentSecurity, NoNonceNoPage) {
    std::string page = "<script nonce=\"__SCRIPT_NONCE__\"></script>";
    auto header = apply_content_security_policy(page, std::string("default-src 'self'"), {}, {},
                                                [] { return std::optional<std::uint64_t>(); });
    EXPECT_FALSE(header);
}

// Through the answer: only pages get the header, with the table's digests and
// the page's own, and each answer draws new nonces.
class PolicyAnswerTest : public ::testing::Test {
protected:
    // Serves keys and table-wide digests from the in-memory table, and adds a page digest for
    // "/index.html" alone. This lets the header be seen combining both kinds of digest.
    class WithPageDigests final : public AssetProvider {
    public:
        explicit WithPageDigests(const AssetTableData& data) : table_(data) {}
        std::optional<std::string> get(std::string_view key) const override { return table_.get(key); }
        std::span<const CspDigest> csp_digests() const override { return table_.csp_digests(); }
        std::span<const CspDigest> page_csp_digests(std::string_view key) const override {
            // The span points at the namespace-scope constant, which outlives every provider.
            if (key == "/index.html") return {&style_digest, 1};
            return {};
        }

    private:
        AssetTable table_;
    };

    // data_ is filled before the provider is built from it. table_ is declared, and so
    // constructed, ahead of data_ and context_.
    PolicyAnswerTest() {
        data_ = table_.data();
        context_.asset_scheme = "app";
        context_.assets = std::make_unique<WithPageDigests>(data_);
        context_.manifest.security.content_security_policy = std::string("default-src 'self'");
    }

    // The table-wide digest is of script kind, while the page digest added by the provider is of
    // style kind.
    testing::MemoryTable table_{{{"/index.html", "<script nonce=\"__SCRIPT_NONCE__\"></script>"},
                                 {"/app.js", "1"}},
                                {script_digest}};
    AssetTableData data_;
    Context context_;
};

// Trace for "/", which serves index.html: the page draws nonce 1. script-src gets 'self', that
// nonce and the table digest. style-src gets 'self' and the page digest only, since the page has
// no style placeholder. The policy comes third, after the content type at index 1.
TEST_F(PolicyAnswerTest, PagesCarryThePolicyHeaderAfterTheContentType) {
    AssetAnswer answer = answer_asset_request(context_, app_origin, "app://localhost/", "null", counting());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<script nonce=\"1\"></script>");
    ASSERT_EQ(answer.headers.size(), 3u);
    EXPECT_EQ(answer.headers[1].second, "text/html");
    EXPECT_EQ(answer.headers[2].first, "Content-Security-Policy");
    EXPECT_EQ(answer.headers[2].second,
              "default-src 'self'; script-src 'self' 'nonce-1' 'sha256-SCRIPT'; "
              "style-src 'self' 'sha256-STYLE'");

    // A page served in place of a missing path is still a page.
    EXPECT_EQ(answer_asset_request(context_, app_origin, "app://localhost/login", "null", counting()).headers,
              answer.headers);
    // Other assets carry no policy.
    AssetAnswer script = answer_asset_request(context_, app_origin, "app://localhost/app.js", "null", counting());
    // Only two headers, so no policy is attached to a script.
    EXPECT_EQ(script.headers.size(), 2u);
}

// With no nonce source passed, the default one is used. The two answers must differ, and each
// header must name the nonce that its own body carries.
TEST_F(PolicyAnswerTest, EachAnswerDrawsAFreshRandomNonce) {
    std::string numbers[2];
    for (std::string& number : numbers) {
        AssetAnswer answer = answer_asset_request(context_, app_origin, "app://localhost/", "null");
        std::smatch match;
        // The capture holds the decimal nonce written into the body.
        ASSERT_TRUE(std::regex_match(answer.body, match, std::regex("<script nonce=\"([0-9]+)\"></script>")));
        number = match[1];
        EXPECT_NE(answer.headers[2].second.find("'nonce-" + number + "'"), std::string::npos);
    }
    EXPECT_NE(numbers[0], numbers[1]);
}

TEST_F(PolicyAnswerTest, AFailedNonceIsNotServed) {
    AssetAnswer answer = answer_asset_request(context_, app_origin, "app://localhost/", "null",
                                              [] { return std::optional<std::uint64_t>(); });
    // A failed draw becomes a server error whose body names the cause, instead of a page served
    // without its nonce.
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "failed to draw a content-security nonce");
}

}  // namespace
}  // namespace platform
