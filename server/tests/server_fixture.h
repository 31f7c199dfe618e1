#pragma once
// A test with its own orvanta-server: a fresh data folder per test, a server
// that can be stopped and started again on it, and an API client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api_client.h"
#include "server_process.h"

namespace server_test {

class ServerTest : public ::testing::Test {
protected:
    // Starts the server on this test's data folder; with no web client unless
    // the arguments name one. Call under ASSERT_NO_FATAL_FAILURE.
    void start_server(std::vector<std::string> extra_args = {}) {
        bool names_web_root = false;
        for (const auto& arg : extra_args) names_web_root = names_web_root || arg == "--web-root";
        if (!names_web_root) extra_args.insert(extra_args.end(), {"--web-root", (data.path() / "no-web-client").string()});
        std::string error;
        server = ServerProcess::start(data.path(), extra_args, error);
        ASSERT_TRUE(server) << error;
        https = server->client();
        api = std::make_unique<ApiClient>(*https);
    }

    // Ends the running server with SIGTERM (clean) or SIGKILL.
    ExitStatus end_server(bool hard = false) {
        api.reset();
        https.reset();
        auto ended = hard ? server->kill_hard() : server->stop();
        server.reset();
        return ended;
    }

    TempDir data;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::SSLClient> https;
    std::unique_ptr<ApiClient> api;
};

// A failure answer: the status, a JSON content type and {"error": "..."}.
inline void expect_json_error(const Answer& answer, int status) {
    EXPECT_EQ(answer.status, status) << answer.body;
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    ASSERT_TRUE(answer.value.is_object()) << answer.body;
    ASSERT_TRUE(answer.value.contains("error")) << answer.body;
    EXPECT_TRUE(answer.value["error"].is_string());
    EXPECT_FALSE(answer.value["error"].get<std::string>().empty());
}

}  // namespace server_test
