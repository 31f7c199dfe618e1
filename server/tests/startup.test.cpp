// The server refuses to start on a wrong command line, without its TLS
// files, or on a data folder it cannot write, and says so with a failing
// exit status.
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

// Runs the server in a mount namespace of its own after `mount_commands`
// (shell) have given its data folder a mount of its own: a read-only one,
// or a full disk, without touching the machine's. Needs root.
std::vector<std::string> after_mounting(const std::string& mount_commands) {
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c", mount_commands + " && exec \"$@\"", "sh"};
}

TEST(ServerStartUp, RefusesADataFolderItCannotWriteAndNamesWhy) {
    if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "mount namespaces are not available here (not root?)";
    const auto& certificate = test_certificate();
    ASSERT_FALSE(certificate.cert.empty());
    auto own_web_root = [](const fs::path& data) {
        return std::vector<std::string>{"--web-root", (data / "none").string()};
    };
    auto args = [&](const fs::path& data) {
        return std::vector<std::string>{"--data", data.string(), "--cert", certificate.cert.string(), "--key",
                                        certificate.key.string(), "--port", "0", "--web-root",
                                        (data / "none").string()};
    };

    // A set-up folder, stopped uncleanly (its WAL files left behind).
    TempDir unclean;
    {
        std::string error;
        auto server = ServerProcess::start(unclean.path(), own_web_root(unclean.path()), error);
        ASSERT_TRUE(server) << error;
        auto https = server->client();
        ApiClient api(*https);
        ASSERT_EQ(api.set_up("Orvanta", "admin", "secret password").status, 201);
        server->kill_hard();
    }
    // A set-up folder, stopped cleanly, to be copied onto a full disk.
    TempDir clean;
    {
        std::string error;
        auto server = ServerProcess::start(clean.path(), own_web_root(clean.path()), error);
        ASSERT_TRUE(server) << error;
        server->stop();
    }
    TempDir fresh;
    TempDir fresh_read_only;
    const std::string fill = " && { head -c 4M /dev/zero > \"$D/fill\" 2>/dev/null; true; }";
    struct Case {
        const char* name;
        const fs::path& data;
        std::string mount;
        const char* cause;
    };
    const Case cases[] = {
        {"read-only after an unclean stop", unclean.path(), "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\"",
         "it is read-only"},
        {"fresh folder, read-only", fresh_read_only.path(),
         "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\"", "it is read-only"},
        {"fresh folder on a full disk", fresh.path(), "mount -t tmpfs -o size=256k tmpfs \"$D\"" + fill, "the disk is full"},
        {"set-up folder on a full disk", clean.path(),
         "cp -a \"$D\" \"$D.copy\" && mount -t tmpfs -o size=256k tmpfs \"$D\" && cp -a \"$D.copy/.\" \"$D\"" + fill,
         "the disk is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ended = run_to_end(args(c.data), after_mounting("D='" + c.data.string() + "' && " + c.mount));
        EXPECT_TRUE(ended.exited);
        EXPECT_EQ(ended.code, 1) << ended.output;
        EXPECT_NE(ended.output.find("data folder " + c.data.string() + ": " + c.cause), std::string::npos)
            << ended.output;
    }

    // Writable again, the folder is as it was.
    std::string error;
    auto server = ServerProcess::start(unclean.path(), own_web_root(unclean.path()), error);
    ASSERT_TRUE(server) << error;
    auto https = server->client();
    ApiClient api(*https);
    EXPECT_EQ(api.sign_in("admin", "secret password").status, 200);
}

}  // namespace
}  // namespace server_test
