// The web client's files at "/": real files, the index.html fallback for
// client addresses, no way out of the web root, and byte ranges that never
// make an answer much larger than its file.
#include <fstream>

#include "range_limits.h"

#include "server_fixture.h"

namespace server_test {
namespace {

// Creates the parent directories first, because the stream only opens a file whose directory
// exists, and writes in binary mode so the contents land byte for byte.
void write_file(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

class WebClientFilesTest : public ServerTest {
protected:
    // Every file must exist before the server starts. Copies of secret.txt sit one and two levels
    // above the root, where the traversal paths below would land.
    void SetUp() override {
        root = data.path() / "site" / "dist";
        write_file(root / "index.html", "<!doctype html><title>Orvanta</title><div id=root></div>");
        write_file(root / "assets" / "index-abc.js", "export const app = 1;");
        write_file(root / "assets" / "index-abc.css", "body{margin:0}");
        write_file(root / "assets" / "big.js", big_script);
        write_file(data.path() / "site" / "secret.txt", "outside the web root");
        write_file(data.path() / "secret.txt", "outside the web root");
        // A link inside the root that points outside it, so a check on the request path alone
        // cannot keep its target from being served.
        fs::create_symlink(data.path() / "secret.txt", root / "assets" / "link.txt");
        ASSERT_NO_FATAL_FAILURE(start_server({"--web-root", root.string()}));
    }

    fs::path root;
    // Lines are appended until the text reaches at least 20000 bytes. The range tests rely on this
    // size: offsets 100 and 1000 fall inside the file, and 999999 falls past its end.
    const std::string big_script = [] {
        std::string text;
        for (int i = 0; text.size() < 20000; ++i) text += "export const line" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        return text;
    }();
};

TEST_F(WebClientFilesTest, ServesFilesWithTheirTypesAndHeaders) {
    struct Case {
        const char* path;
        const char* body_part;
        const char* type;
    };
    for (const Case& c : {Case{"/", "<div id=root>", "text/html; charset=utf-8"},
                          Case{"/index.html", "<div id=root>", "text/html; charset=utf-8"},
                          Case{"/assets/index-abc.js", "export const app", "text/javascript; charset=utf-8"},
                          Case{"/assets/index-abc.css", "body{margin:0}", "text/css; charset=utf-8"}}) {
        SCOPED_TRACE(c.path);
        auto answer = api->get(c.path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.body.find(c.body_part), std::string::npos) << answer.body;
        EXPECT_EQ(answer.header("Content-Type"), c.type);
        EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
        // An empty value here means the answer must not carry any policy header at all.
        EXPECT_EQ(answer.header("Content-Security-Policy"), "") << "the client's module script must load";
    }
}

TEST_F(WebClientFilesTest, UnknownPathsGetThePageButApiPathsDoNot) {
    // A missing asset and a dot file both get the page with "no-cache", the same as client
    // addresses, rather than a 404.
    for (const char* path : {"/login", "/company/settings", "/assets/missing.js", "/.hidden"}) {
        SCOPED_TRACE(path);
        auto answer = api->get(path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.body.find("<div id=root>"), std::string::npos);
        EXPECT_EQ(answer.header("Cache-Control"), "no-cache");
    }
    // Anything under "/api", including the bare prefix and an unknown version, gets a JSON 404 and
    // never the page.
    for (const char* path : {"/api", "/api/", "/api/v1/unknown", "/api/v2/setup/status"}) {
        SCOPED_TRACE(path);
        expect_json_error(api->get(path), 404);
    }
}

TEST_F(WebClientFilesTest, NoPathLeadsOutOfTheWebRoot) {
    // Covers plain "..", percent-encoded dots, slashes and backslashes, an encoded NUL byte, and
    // the link that points outside the root.
    for (const char* path : {"/../secret.txt", "/../../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                             "/assets/%2e%2e%2f%2e%2e%2fsecret.txt", "/..%2f..%2fsecret.txt", "/assets/link.txt",
                             "/assets%5c..%5c..%5csecret.txt", "/%00/../secret.txt"}) {
        SCOPED_TRACE(path);
        auto answer = api->get(path);
        // The server answers (a dead one would pass the check below), with
        // the page or a refusal, never with the file outside the root.
        EXPECT_TRUE(answer.status == 200 || answer.status == 400 || answer.status == 404) << answer.status;
        if (answer.status == 200) {
            EXPECT_NE(answer.body.find("<div id=root>"), std::string::npos);
        }
        EXPECT_EQ(answer.body.find("outside the web root"), std::string::npos) << answer.status;
    }
}

TEST(RangeLimitRule, ARangeIsWithinWhenItHasAByteOfTheAnswer) {
    using Ranges = httplib::Ranges;
    struct Case {
        Ranges ranges;
        std::size_t size;
        bool within;
    };
    // With -1 as the open end, {9,-1} of 10 bytes holds byte 9 and is within, while {10,-1} starts
    // at the size and is not. {-1,5} is the last 5 bytes, and {-1,0} asks for none. Nothing is
    // within an empty file. A list counts if any one range does, as {5,6} does here.
    const Case cases[] = {
        {{{0, 9}}, 10, true},   {{{9, -1}}, 10, true},       {{{10, -1}}, 10, false}, {{{10, 20}}, 10, false},
        {{{-1, 5}}, 10, true},  {{{-1, 0}}, 10, false},      {{{-1, 5}}, 0, false},   {{{0, 0}}, 0, false},
        {{{20, 30}, {5, 6}}, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ranges) + " of " + std::to_string(c.size));
        EXPECT_EQ(server::any_range_within(c.ranges, c.size), c.within);
    }
}

TEST(RangeLimitRule, KeepsFewRisingDisjointRangesOnly) {
    using Ranges = httplib::Ranges;
    struct Case {
        const char* name;
        Ranges ranges;
        bool kept;
    };
    // `overlapping` is 500 copies of the open range from byte 0, the whole file each time.
    Ranges eight, nine, overlapping(500, {0, -1});
    // i from 0 to 7 fills `eight` with {0,5} to {70,75}. i = 8 puts {80,85} into `nine`, and the
    // insert then places the eight ranges before it.
    for (long i = 0; i < 9; ++i) (i < 8 ? eight : nine).push_back({i * 10, i * 10 + 5});
    nine.insert(nine.begin(), eight.begin(), eight.end());
    const Case cases[] = {
        {"none", {}, true},
        {"one open range", {{100, -1}}, true},
        {"one suffix range", {{-1, 500}}, true},
        {"two rising", {{0, 9}, {20, 29}}, true},
        {"eight rising", eight, true},
        {"nine rising", nine, false},
        {"overlapping", {{0, 9}, {5, 14}}, false},
        {"touching at a byte", {{0, 9}, {9, 14}}, false},
        {"backwards", {{20, 29}, {0, 9}}, false},
        {"open range among others", {{0, 9}, {20, -1}}, false},
        {"suffix range among others", {{0, 9}, {-1, 5}}, false},
        {"500 of the whole file", overlapping, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ranges ranges = c.ranges;
        server::limit_ranges(ranges);
        // The expected result is either the list unchanged or an empty list. Lists are kept only
        // when they hold at most eight ranges, each starting after the previous one ends, and when
        // an open or suffix range stands alone.
        EXPECT_EQ(ranges, c.kept ? c.ranges : Ranges{});
    }
}

TEST_F(WebClientFilesTest, RangesNeverMakeTheAnswerMuchLargerThanTheFile) {
    // Builds "bytes=0-,0-,…" with 500 ranges. Served as asked, the answer would be about 500 times
    // the file. The expected outcome is a plain 200 holding the file once.
    std::string many = "bytes=0-";
    for (int i = 1; i < 500; ++i) many += ",0-";
    auto whole = https->Get("/assets/big.js", {{"Range", many}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body.size(), big_script.size()) << "the whole file, once";
    EXPECT_TRUE(whole->body == big_script);

    auto one = https->Get("/assets/big.js", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 206);
    EXPECT_EQ(one->body, big_script.substr(100, 100));

    // Two ranges come back as a multipart body. The check looks for the second part's bytes
    // anywhere in it.
    auto two = https->Get("/assets/big.js", {{"Range", "bytes=0-9, 1000-1009"}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->status, 206);
    EXPECT_NE(two->get_header_value("Content-Type").find("multipart/byteranges"), std::string::npos);
    EXPECT_NE(two->body.find(big_script.substr(1000, 10)), std::string::npos);

    // Each of these asks for no byte of the file, either starting past its end or as a zero-length
    // suffix. The expected answer is 416 with the file size in Content-Range and an empty body.
    for (const char* past_the_end : {"bytes=999999-", "bytes=999999-1000000", "bytes=-0"}) {
        SCOPED_TRACE(past_the_end);
        auto none = https->Get("/assets/big.js", {{"Range", past_the_end}});
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 416);
        EXPECT_EQ(none->get_header_value("Content-Range"), "bytes */" + std::to_string(big_script.size()));
        EXPECT_EQ(none->body, "");
    }
}

// This test starts its own process instead of using the fixture, because the fixture's SetUp
// creates the web root. Here "/" is a JSON 404, while the API still answers.
TEST(WebClientMissing, ApiStillWorksAndPagesAre404) {
    TempDir data;
    std::string error;
    auto server = ServerProcess::start(data.path(), {"--web-root", (data.path() / "absent").string()}, error);
    ASSERT_TRUE(server) << error;
    auto https = server->client();
    ApiClient api(*https);
    expect_json_error(api.get("/"), 404);
    EXPECT_EQ(api.get("/api/v1/setup/status").status, 200);
}

}  // namespace
}  // namespace server_test
