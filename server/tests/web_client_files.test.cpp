// The web client's files at "/": real files, the index.html fallback for
// client addresses, and no way out of the web root.
#include <fstream>

#include "server_fixture.h"

namespace server_test {
namespace {

void write_file(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

class WebClientFilesTest : public ServerTest {
protected:
    void SetUp() override {
        root = data.path() / "site" / "dist";
        write_file(root / "index.html", "<!doctype html><title>Orvanta</title><div id=root></div>");
        write_file(root / "assets" / "index-abc.js", "export const app = 1;");
        write_file(root / "assets" / "index-abc.css", "body{margin:0}");
        write_file(data.path() / "site" / "secret.txt", "outside the web root");
        write_file(data.path() / "secret.txt", "outside the web root");
        fs::create_symlink(data.path() / "secret.txt", root / "assets" / "link.txt");
        ASSERT_NO_FATAL_FAILURE(start_server({"--web-root", root.string()}));
    }

    fs::path root;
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
        EXPECT_EQ(answer.header("Content-Security-Policy"), "") << "the client's module script must load";
    }
}

TEST_F(WebClientFilesTest, UnknownPathsGetThePageButApiPathsDoNot) {
    for (const char* path : {"/login", "/company/settings", "/assets/missing.js", "/.hidden"}) {
        SCOPED_TRACE(path);
        auto answer = api->get(path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.body.find("<div id=root>"), std::string::npos);
        EXPECT_EQ(answer.header("Cache-Control"), "no-cache");
    }
    for (const char* path : {"/api", "/api/", "/api/v1/unknown", "/api/v2/setup/status"}) {
        SCOPED_TRACE(path);
        expect_json_error(api->get(path), 404);
    }
}

TEST_F(WebClientFilesTest, NoPathLeadsOutOfTheWebRoot) {
    for (const char* path : {"/../secret.txt", "/../../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                             "/assets/%2e%2e%2f%2e%2e%2fsecret.txt", "/..%2f..%2fsecret.txt", "/assets/link.txt",
                             "/assets%5c..%5c..%5csecret.txt", "/%00/../secret.txt"}) {
        SCOPED_TRACE(path);
        auto answer = api->get(path);
        // The server answers (a dead one would pass the check below), with
        // the page or a refusal, never with the file outside the root.
        EXPECT_TRUE(answer.status == 200 || answer.status == 400 || answer.status == 404) << answer.status;
        if (answer.status == 200) EXPECT_NE(answer.body.find("<div id=root>"), std::string::npos);
        EXPECT_EQ(answer.body.find("outside the web root"), std::string::npos) << answer.status;
    }
}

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
