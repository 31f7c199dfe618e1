// The server refuses to start on a wrong command line or without its TLS
// files, and says so with a failing exit status.
#include "server_fixture.h"

namespace server_test {
namespace {

TEST(ServerStartUp, RefusesBadCommandLinesAndMissingTlsFiles) {
    TempDir data;
    const auto& certificate = test_certificate();
    ASSERT_FALSE(certificate.cert.empty());
    std::vector<std::string> base = {"--data", data.path().string(), "--port", "0"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), base.begin(), base.end());
        return more;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"unknown option", with({"--verbose"}), 2},
        {"port not a number", with({"--port", "https"}), 2},
        {"port too large", with({"--port", "70000"}), 2},
        {"option without value", with({"--cert"}), 2},
        {"zero failure limit", with({"--signin-failure-limit", "0"}), 2},
        {"delay longer than window", with({"--signin-delay", "100", "--signin-window", "10"}), 2},
        {"no certificate", with({"--cert", (data.path() / "none.pem").string(), "--key", certificate.key.string()}), 1},
        {"key of no certificate", with({"--cert", certificate.cert.string(), "--key", certificate.cert.string()}), 1},
        {"address not local", with({"--address", "203.0.113.7", "--cert", certificate.cert.string(), "--key",
                                    certificate.key.string()}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ended = run_to_end(c.args);
        EXPECT_TRUE(ended.exited);
        EXPECT_EQ(ended.code, c.status);
    }
    EXPECT_EQ(run_to_end({"--help"}).code, 0);
}

}  // namespace
}  // namespace server_test
