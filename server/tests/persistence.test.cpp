// What the server stores survives a clean restart and a killed process.
#include <sys/stat.h>

#include <functional>

#include "server_fixture.h"

namespace server_test {
namespace {

// Each test starts with a fresh server on an empty data folder.
class PersistenceTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_F(PersistenceTest, CleanRestartKeepsCompanyAdministratorAndSessions) {
    json settings = {{"locale", "ru-RU"}};
    ASSERT_EQ(api->set_up("ООО «Ромашка»", "admin", "secret password", settings).status, 201);
    auto session = session_from(api->sign_in("admin", "secret password"));
    ASSERT_FALSE(session.cookie.empty());

    // The fixture's data folder outlives the process, so the start below reopens the same files.
    auto ended = end_server();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.code, 0);
    ASSERT_NO_FATAL_FAILURE(start_server());

    EXPECT_EQ(api->get("/api/v1/setup/status").value["setup_complete"], true);
    auto current = api->get("/api/v1/auth/session", session.cookie);
    EXPECT_EQ(current.status, 200);
    // An unchanged CSRF token shows the session was read back from storage, not made anew.
    EXPECT_EQ(current.value["csrf_token"], session.csrf_token);
    EXPECT_EQ(api->get("/api/v1/company", session.cookie).value,
              json({{"name", "ООО «Ромашка»"}, {"settings", settings}}));
    // 409 because setup is already complete on the reopened data.
    EXPECT_EQ(api->set_up("Second", "other", "password").status, 409);
}

TEST_F(PersistenceTest, KillDashNineRightAfterSetupLosesNothing) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
    // A killed process does not exit, so the status carries the signal, SIGKILL, in `code`. Setup
    // must already be on disk when its 201 arrives.
    auto ended = end_server(/*hard=*/true);
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(ended.code, SIGKILL);
    ASSERT_NO_FATAL_FAILURE(start_server());

    EXPECT_EQ(api->get("/api/v1/setup/status").value["setup_complete"], true);
    auto session = session_from(api->sign_in("admin", "secret password"));
    EXPECT_EQ(api->get("/api/v1/company", session.cookie).value["name"], "Orvanta");

    // A sign-out just before a kill stays done.
    EXPECT_EQ(api->remove("/api/v1/auth/session", session.cookie, session.csrf_token).status, 200);
    end_server(/*hard=*/true);
    ASSERT_NO_FATAL_FAILURE(start_server());
    // The deletion also reached disk before the kill, so the old cookie is refused.
    EXPECT_EQ(api->get("/api/v1/auth/session", session.cookie).status, 401);
}

// The database holds password hashes and session tokens: its files are the
// owner's alone, whatever the folder allows, also those an older server
// left readable by all.
TEST(DatabaseFiles, AreTheOwnersAloneWhateverTheFolder) {
    // Every case gets a numbered subfolder here ("1", "2", "3"), so no case sees another's files.
    TempDir parent;
    auto start = [](const fs::path& data, std::string& error) {
        // Points the web root at a folder that is never made, as the fixture does.
        return ServerProcess::start(data, {"--web-root", (data / "none").string()}, error);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
    };
    const Case cases[] = {
        {"a folder the server makes", [](const fs::path&) {}},
        {"a folder made 0755 before", [](const fs::path& data) { fs::create_directories(data); }},
        {"files an older server left 0644",
         [&](const fs::path& data) {
             fs::create_directories(data);
             std::string error;
             auto old = start(data, error);
             ASSERT_TRUE(old) << error;
             auto https = old->client();
             ASSERT_EQ(ApiClient(*https).set_up("Orvanta", "admin", "secret password").status, 201);
             old->kill_hard();
             for (const char* name : {"orvanta.sqlite3", "orvanta.sqlite3-wal", "orvanta.sqlite3-shm"})
                 if (fs::exists(data / name)) ::chmod((data / name).c_str(), 0644);
         }},
    };
    ::umask(022);
    // With umask 022, files made with default modes would come out 0644, so the 0600 checked below
    // does not come from the umask.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path data = parent.path() / std::to_string(++n);
        // An ASSERT inside the lambda only returns from the lambda; this wrapper stops the test
        // too.
        ASSERT_NO_FATAL_FAILURE(c.prepare(data));
        std::string error;
        auto server = start(data, error);
        ASSERT_TRUE(server) << error;
        auto https = server->client();
        ApiClient api(*https);
        ASSERT_EQ(api.get("/api/v1/setup/status").status, 200);
        // Its answer is not checked: in the third case the folder already holds a completed setup.
        api.set_up("Orvanta", "admin", "secret password");
        EXPECT_EQ(api.get("/api/v1/setup/status").value["setup_complete"], true);
        int files = 0;
        for (const char* name : {"orvanta.sqlite3", "orvanta.sqlite3-wal", "orvanta.sqlite3-shm"}) {
            struct stat info {};
            // A file that does not exist is skipped here but left out of `files`, which the count
            // check below catches.
            if (::stat((data / name).c_str(), &info) != 0) continue;
            ++files;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        }
        EXPECT_EQ(files, 3) << "the database and both journal files while it runs";
    }
}

}  // namespace
}  // namespace server_test
