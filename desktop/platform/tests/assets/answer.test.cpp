// Answers to requests on the asset scheme: which asset, which type, which
// headers, and the failure when not even the page is there.
#include "platform/assets/answer.h"

#include <gtest/gtest.h>

#include "memory_table.h"

using namespace std::string_literals;

namespace platform {
namespace {

const platform::AssetOrigin app_origin = platform::scheme_asset_origin("app");

using testing::MemoryTable;
using Headers = std::vector<AssetHeader>;

const std::string page =
    "<!doctype html>\n<html><head><script type=\"module\" src=\"/assets/index-zWvfKja5.js\">"
    "</script></head><body><div id=\"app\"></div></body></html>\n";
const std::string style = "body{margin:0}";
const std::string script = "console.log(1)";
const std::string about = "<p>about</p>";
const std::string docs = "<h1>docs</h1>";

class AssetAnswerTest : public ::testing::Test {
protected:
    AssetAnswerTest() {
        // "/broken" gets bytes that do not form a valid stream, so reading it fails.
        // "/broken.html" is there to show which fallback answers next.
        table_.with_stored("/broken", "not a brotli stream");
        context_.asset_scheme = "app";
        // data_ is declared before context_, so it is destroyed after the AssetTable in context_
        // that was built from it.
        data_ = table_.data();
        context_.assets = std::make_unique<AssetTable>(data_);
    }

    // Every request names the same allowed origin, which the answers echo in
    // Access-Control-Allow-Origin.
    AssetAnswer ask(std::string_view url) {
        return answer_asset_request(context_, app_origin, url, "https://orvanta.example");
    }

    MemoryTable table_{{
        {"/index.html", page},
        {"/assets/index-DnrNk4QI.css", style},
        {"/assets/index-zWvfKja5.js", script},
        {"/about.html", about},
        {"/docs/index.html", docs},
        {"/broken.html", about},
    }};
    AssetTableData data_;
    Context context_;
};

// body points at the string expected back, and type is the expected Content-Type.
struct Case {
    std::string_view url;
    const std::string* body;
    std::string_view type;
};

TEST_F(AssetAnswerTest, FindsTheAssetAndTypesItByThePathAskedFor) {
    // Example: "/about" misses as written, so "/about.html" is tried and found, and about is
    // served. "/theme.css" misses and falls back to the page, yet is typed text/css from its own
    // extension.
    const Case cases[] = {
        {"app://localhost", &page, "text/html"},
        {"app://localhost/", &page, "text/html"},
        {"app://localhost/index.html?x=1#top", &page, "text/html"},
        {"app://localhost/index.html#top?x=1", &page, "text/html"},
        {"app://localhost/assets/index-DnrNk4QI.css", &style, "text/css"},
        {"app://localhost/assets/index-zWvfKja5.js", &script, "text/javascript"},
        {"app://localhost/assets/index-zWvfKja5.js?v=2", &script, "text/javascript"},
        // Misses without an extension get the page, typed by the sniffer.
        {"app://localhost/login", &page, "text/html"},
        {"app://localhost/api/v1/setup/status", &page, "text/html"},
        // A miss with a deciding extension keeps that extension's type.
        {"app://localhost/theme.css", &page, "text/css"},
        {"app://localhost/assets/", &page, "text/html"},
        {"app://localhost/assets/index.html", &page, "text/html"},
        // ".html" and "/index.html" are tried before the page.
        {"app://localhost/about", &about, "text/html"},
        {"app://localhost/docs/", &docs, "text/html"},
        // Percent escapes, a backslash among them, decode before the key is made.
        {"app://localhost/assets/index%2DDnrNk4QI.css", &style, "text/css"},
        {"app://localhost/assets%5Cindex-DnrNk4QI.css", &style, "text/css"},
        {"app://localhost/assets\\index-DnrNk4QI.css", &style, "text/css"},
        {"app://localhost/./assets//index-DnrNk4QI.css", &style, "text/css"},
        // ".." is a segment like any other, so it names nothing.
        {"app://localhost/assets/../assets/index-DnrNk4QI.css", &page, "text/css"},
        // Drive and share prefixes name nothing.
        {"app://localhost/c:/assets/index-DnrNk4QI.css", &page, "text/css"},
        {"app://localhost///server/assets/index-DnrNk4QI.css", &page, "text/css"},
        {"app://localhost/%5C%5Cserver/assets/index-DnrNk4QI.css", &page, "text/css"},
        // Keys are compared byte for byte.
        {"app://localhost/INDEX.HTML", &page, "text/html"},
        {"app://localhost/ASSETS/index-DnrNk4QI.css", &page, "text/css"},
        // Invalid UTF-8 in the path is replaced, not refused.
        {"app://localhost/%FF%FE", &page, "text/html"},
        // A damaged stream counts as missing: the next fallback answers.
        {"app://localhost/broken", &about, "text/html"},
        // Another scheme's URL has no path behind the asset prefix.
        {"https://localhost/assets/index-DnrNk4QI.css", &page, "text/html"},
        {"app://localhos", &page, "text/html"},
    };
    // With no header additions, a 200 answer carries just these two headers, in this order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        AssetAnswer answer = ask(c.url);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers, (Headers{{"Access-Control-Allow-Origin", "https://orvanta.example"},
                                           {"Content-Type", std::string(c.type)}}));
        EXPECT_EQ(answer.body, *c.body);
    }
}

TEST_F(AssetAnswerTest, HeaderAdditionsComeFirstInTheirOrder) {
    HeaderAdditions additions;
    additions.x_content_type_options = "nosniff";
    additions.cross_origin_opener_policy = "same-origin";
    context_.manifest.security.header_additions = additions;

    AssetAnswer answer = ask("app://localhost/assets/index-DnrNk4QI.css");
    // Additions come before the answer's own headers. Their order is fixed, not the order the
    // fields were set in: here COOP comes before nosniff.
    EXPECT_EQ(answer.headers, (Headers{{"Cross-Origin-Opener-Policy", "same-origin"},
                                       {"X-Content-Type-Options", "nosniff"},
                                       {"Access-Control-Allow-Origin", "https://orvanta.example"},
                                       {"Content-Type", "text/css"}}));
}

TEST(AssetAnswer, WithoutThePageTheAnswerIs500WithoutHeaderAdditions) {
    // Only a stored, damaged index.html stands for the page, so no fallback can answer.
    MemoryTable table({{"/assets/index-DnrNk4QI.css", style}});
    table.with_stored("/index.html", "damaged");
    AssetTableData data = table.data();
    Context context;
    context.asset_scheme = "app";
    context.assets = std::make_unique<AssetTable>(data);
    HeaderAdditions additions;
    additions.x_content_type_options = "nosniff";
    context.manifest.security.header_additions = additions;

    // The body names the decoded path without its leading slash. An empty path becomes index.html,
    // and a cut-short escape decodes to the replacement character.
    for (auto [url, path] : {std::pair{"app://localhost/nothing/here/?q", "nothing/here"},
                             std::pair{"app://localhost", "index.html"},
                             std::pair{"app://localhost/%E2%82", "\xEF\xBF\xBD"}}) {
        SCOPED_TRACE(url);
        AssetAnswer answer = answer_asset_request(context, app_origin, url, "null");
        EXPECT_EQ(answer.status, 500);
        // The 500 answer lists Content-Type before the origin header and leaves out the nosniff
        // addition.
        EXPECT_EQ(answer.headers, (Headers{{"Content-Type", "text/plain"},
                                           {"Access-Control-Allow-Origin", "null"}}));
        EXPECT_EQ(answer.body, std::string("asset not found: ") + path);
    }
    // The assets that are there are still served.
    EXPECT_EQ(answer_asset_request(context, app_origin, "app://localhost/assets/index-DnrNk4QI.css", "null").status,
              200);
}

TEST(AssetTable, AStreamIsReadWithOrWithoutItsRecordedSize) {
    const std::string stored = testing::brotli(page);
    // Recorded sizes the stream does not make count as damage.
    MemoryTable table({});
    // with_stored returns the table, so the calls chain. Each entry is the same stream with a
    // different recorded size or tail.
    table.with_stored("/exact", stored, page.size())
        .with_stored("/unrecorded", stored)
        .with_stored("/short", stored, page.size() - 1)
        .with_stored("/long", stored, page.size() + 1)
        .with_stored("/trailing", stored + "x", page.size())
        .with_stored("/damaged", stored.substr(0, stored.size() / 2), page.size());
    AssetTableData data = table.data();
    AssetTable assets(data);
    EXPECT_EQ(assets.get("/exact"), page);
    EXPECT_EQ(assets.get("/unrecorded"), page);
    // A recorded size one short or one long, one extra trailing byte, or half the stream each
    // makes get return nullopt.
    for (const char* key : {"/short", "/long", "/trailing", "/damaged"}) EXPECT_EQ(assets.get(key), std::nullopt) << key;
}

TEST(AssetAnswer, AContextWithoutATableAnswers500) {
    Context context;
    context.asset_scheme = "app";
    // Without an assets table, even the page is missing, so the answer is 500 naming index.html.
    AssetAnswer answer = answer_asset_request(context, app_origin, "app://localhost/", "null");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "asset not found: index.html");
}

TEST(AssetAnswer, PagesAreMadeValidUtf8AndOtherAssetsKeepTheirBytes) {
    const std::string png = "\x89PNG\r\n\x1A\n\xFF\x00\xFE"s;
    // The page holds a byte that is not valid UTF-8 on its own. The image holds bytes of the same
    // kind, plus a NUL, which the s literal keeps.
    MemoryTable table({{"/index.html", "<p>caf\xE9</p>"}, {"/logo.png", png}});
    AssetTableData data = table.data();
    Context context;
    context.asset_scheme = "app";
    context.assets = std::make_unique<AssetTable>(data);

    // The bad byte in the page is replaced by the replacement character.
    EXPECT_EQ(answer_asset_request(context, app_origin, "app://localhost/", "null").body,
              "<p>caf\xEF\xBF\xBD</p>");
    AssetAnswer image = answer_asset_request(context, app_origin, "app://localhost/logo.png", "null");
    // The image's bytes come back unchanged.
    EXPECT_EQ(image.body, png);
    EXPECT_EQ(image.headers.back(), (AssetHeader{"Content-Type", "image/png"}));
}

TEST(AssetOrigin, RequestPathIsWhatFollowsTheBaseUrl) {
    const AssetOrigin scheme_form = scheme_asset_origin("orvanta");
    const AssetOrigin host_form = host_asset_origin("orvanta");
    // The scheme form puts the name in the scheme. The host form puts it in an http host under
    // localhost.
    EXPECT_EQ(scheme_form.base_url, "orvanta://localhost/");
    EXPECT_EQ(host_form.base_url, "http://orvanta.localhost/");
    // A URL whose scheme or host does not exactly match the base gives an empty path. A suffix on
    // the host is enough to fail, as "localhost.evil" shows. Case is ignored, as the upper-case
    // host form URL shows.
    const struct { const AssetOrigin& origin; const char* url; const char* path; } cases[] = {
        {scheme_form, "orvanta://localhost/assets/a.js?v=1#x", "/assets/a.js"},
        {scheme_form, "orvanta://localhost", ""},
        {scheme_form, "orvanta://localhost.evil/a.js", ""},
        {scheme_form, "http://orvanta.localhost/a.js", ""},
        {host_form, "http://orvanta.localhost/assets/a.js?v=1", "/assets/a.js"},
        {host_form, "HTTP://ORVANTA.LOCALHOST/login", "/login"},
        {host_form, "http://orvanta.localhost.example/a.js", ""},
        {host_form, "https://orvanta.localhost/a.js", ""},
        {host_form, "orvanta://localhost/a.js", ""},
    };
    // The query and the fragment are cut from the path.
    for (const auto& c : cases) EXPECT_EQ(c.origin.request_path(c.url), c.path) << c.url;
}

}  // namespace
}  // namespace platform
