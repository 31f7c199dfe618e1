// What the server stores survives a clean restart and a killed process.
#include "server_fixture.h"

namespace server_test {
namespace {

class PersistenceTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_F(PersistenceTest, CleanRestartKeepsCompanyAdministratorAndSessions) {
    json settings = {{"locale", "ru-RU"}};
    ASSERT_EQ(api->set_up("ООО «Ромашка»", "admin", "secret password", settings).status, 201);
    auto session = session_from(api->sign_in("admin", "secret password"));
    ASSERT_FALSE(session.cookie.empty());

    auto ended = end_server();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.code, 0);
    ASSERT_NO_FATAL_FAILURE(start_server());

    EXPECT_EQ(api->get("/api/v1/setup/status").value["setup_complete"], true);
    auto current = api->get("/api/v1/auth/session", session.cookie);
    EXPECT_EQ(current.status, 200);
    EXPECT_EQ(current.value["csrf_token"], session.csrf_token);
    EXPECT_EQ(api->get("/api/v1/company", session.cookie).value,
              json({{"name", "ООО «Ромашка»"}, {"settings", settings}}));
    EXPECT_EQ(api->set_up("Second", "other", "password").status, 409);
}

TEST_F(PersistenceTest, KillDashNineRightAfterSetupLosesNothing) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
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
    EXPECT_EQ(api->get("/api/v1/auth/session", session.cookie).status, 401);
}

}  // namespace
}  // namespace server_test
