// The platform API over real HTTPS: each route's answers, sessions, CSRF,
// validation and size limits.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "server_fixture.h"

namespace server_test {
namespace {

constexpr const char* status_path = "/api/v1/setup/status";
constexpr const char* setup_path = "/api/v1/setup/administrator";
constexpr const char* session_path = "/api/v1/auth/session";
constexpr const char* company_path = "/api/v1/company";

class ApiTest : public ServerTest {
protected:
    // ASSERT_NO_FATAL_FAILURE stops the test at once if the server did not start.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }

    // A status body without the field counts as not set up.
    bool setup_complete() {
        auto status = api->get(status_path);
        EXPECT_EQ(status.status, 200);
        return status.value.value("setup_complete", false);
    }

    // Everything the server has written to its data folder, as one text.
    std::string stored_bytes() {
        // Every regular file under the data folder is read recursively, so the checks below also
        // cover any files written beside the database.
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }
};

// Before setup only the status route answers 200; every other refusal must come back as a JSON
// error with the given status.
TEST_F(ApiTest, FreshServerIsNotSetUpAndNobodyIsSignedIn) {
    auto status = api->get(status_path);
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.header("Content-Type"), "application/json");
    EXPECT_EQ(status.value, json({{"setup_complete", false}}));

    expect_json_error(api->get(session_path), 401);
    expect_json_error(api->get(company_path), 401);
    expect_json_error(api->remove(session_path, "", ""), 401);
    // Signing in before any administrator exists is 401, the same as for wrong credentials.
    expect_json_error(api->sign_in("admin", "whatever password"), 401);
    expect_json_error(api->get("/api/v1/nothing-here"), 404);
    // A POST to a route that exists only for GET is 404.
    expect_json_error(api->post("/api/v1/company", "{}"), 404);
}

TEST_F(ApiTest, SetupStoresTheCompanyOnceAndOpensNoSession) {
    json settings = {{"timezone", "Europe/Moscow"}, {"limits", {{"seats", 25}, {"trial", false}}}, {"tags", {"a", "b"}}};
    auto created = api->set_up("Orvanta Test", "admin", "correct horse battery", settings);
    EXPECT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.header("Content-Type"), "application/json");
    // An empty header value means the response carried no Set-Cookie at all.
    EXPECT_EQ(created.header("Set-Cookie"), "") << "setup must not sign anybody in";
    EXPECT_TRUE(setup_complete());
    expect_json_error(api->get(session_path), 401);

    // The second setup is refused with 409, and its administrator cannot sign in, so nothing from
    // it was stored.
    auto again = api->set_up("Other Company", "intruder", "another password");
    expect_json_error(again, 409);
    expect_json_error(api->sign_in("intruder", "another password"), 401);

    auto session = session_from(api->sign_in("admin", "correct horse battery"));
    auto company = api->get(company_path, session.cookie);
    EXPECT_EQ(company.status, 200);
    EXPECT_EQ(company.header("Content-Type"), "application/json");
    EXPECT_EQ(company.value, json({{"name", "Orvanta Test"}, {"settings", settings}}));
    // The settings come back with their keys in the order they were written.
    EXPECT_EQ(company.value["settings"].dump(), settings.dump());
}

// Four threads race to set up; exactly one must get 201 and the rest 409. Then only the winner's
// credentials must sign in, and the company must be the winner's, which shows the losers stored
// nothing.
TEST_F(ApiTest, ConcurrentSetupsStoreExactlyOne) {
    constexpr int racer_count = 4;
    std::vector<int> statuses(racer_count);
    std::vector<std::thread> racers;
    for (int i = 0; i < racer_count; ++i)
        racers.emplace_back([&, i] {
            // Each thread gets a client of its own, so the setups really run at the same time
            // instead of queueing on one connection.
            auto client = server->client();
            ApiClient own(*client);
            auto n = std::to_string(i);
            statuses[i] = own.set_up("Company " + n, "admin" + n, "password " + n).status;
        });
    for (auto& racer : racers) racer.join();
    ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), racer_count - 1);

    // The winner's index is the position of the 201 in statuses, and it picks out that racer's
    // names and password.
    auto winner = std::to_string(std::find(statuses.begin(), statuses.end(), 201) - statuses.begin());
    auto session = session_from(api->sign_in("admin" + winner, "password " + winner));
    EXPECT_EQ(api->get(company_path, session.cookie).value["name"], "Company " + winner);
    for (int i = 0; i < racer_count; ++i) {
        auto n = std::to_string(i);
        if (n != winner) {
            EXPECT_EQ(api->sign_in("admin" + n, "password " + n).status, 401) << n;
        }
    }
}

struct BadSetup {
    const char* name;
    std::string body;
    std::string content_type;
    int status;
};

TEST_F(ApiTest, SetupRefusesBadRequestsAndStoresNothing) {
    // Starts from a valid request. A key that begins with "-" and maps to null deletes the key
    // without the dash; any other entry overwrites. So {"-username": null} drops username, while
    // {"username": null} sends a null.
    auto body = [](json changes) {
        json request = {{"company_name", "Orvanta"}, {"company_settings", json::object()}, {"username", "admin"},
                        {"password", "secret password"}};
        for (auto& [key, value] : changes.items()) {
            if (value.is_null() && key.starts_with("-"))
                request.erase(key.substr(1));
            else
                request[key] = value;
        }
        return request.dump();
    };
    json deep = json::object();
    // Builds 40 nested {"level": ...} objects, which the server must refuse as too deep inside
    // company_settings.
    for (int i = 0; i < 40; ++i) deep = json{{"level", deep}};

    // Each case breaks one rule; the length cases are one character over the limits that the final
    // setup below meets exactly.
    const std::vector<BadSetup> cases = {
        {"not JSON", "{company_name: Orvanta}", "application/json", 400},
        {"truncated JSON", body({}).substr(0, 20), "application/json", 400},
        {"empty body", "", "application/json", 400},
        {"array body", "[]", "application/json", 400},
        {"invalid UTF-8", "{\"company_name\":\"\xff\xfe\",\"company_settings\":{},\"username\":\"a\",\"password\":\"b\"}",
         "application/json", 400},
        {"company_name missing", body({{"-company_name", nullptr}}), "application/json", 400},
        {"company_name a number", body({{"company_name", 42}}), "application/json", 400},
        {"company_name empty", body({{"company_name", ""}}), "application/json", 400},
        {"company_name too long", body({{"company_name", std::string(201, 'x')}}), "application/json", 400},
        {"company_settings missing", body({{"-company_settings", nullptr}}), "application/json", 400},
        {"company_settings an array", body({{"company_settings", json::array()}}), "application/json", 400},
        {"company_settings a string", body({{"company_settings", "{}"}}), "application/json", 400},
        {"company_settings null", body({{"company_settings", nullptr}}), "application/json", 400},
        {"company_settings too deep", body({{"company_settings", deep}}), "application/json", 400},
        // Parsed whole, this one would overflow the stack when copied.
        {"company_settings 30,000 deep, then a key",
         R"({"company_settings":{"a":)" + std::string(30000, '[') + std::string(30000, ']') + R"(},"username":"a"})",
         "application/json", 400},
        {"username missing", body({{"-username", nullptr}}), "application/json", 400},
        {"username null", body({{"username", nullptr}}), "application/json", 400},
        {"username empty", body({{"username", ""}}), "application/json", 400},
        {"username too long", body({{"username", std::string(65, 'u')}}), "application/json", 400},
        {"password missing", body({{"-password", nullptr}}), "application/json", 400},
        {"password a list", body({{"password", {"p", "w"}}}), "application/json", 400},
        {"password empty", body({{"password", ""}}), "application/json", 400},
        {"password too long", body({{"password", std::string(1025, 'p')}}), "application/json", 400},
        {"form content type", body({}), "application/x-www-form-urlencoded", 415},
        {"text content type", body({}), "text/plain", 415},
    };
    for (const auto& bad : cases) {
        // SCOPED_TRACE labels any failure with the case's name.
        SCOPED_TRACE(bad.name);
        expect_json_error(api->post(setup_path, bad.body, bad.content_type), bad.status);
    }
    // After every refusal the server must still be unset, so no bad request stored anything.
    EXPECT_FALSE(setup_complete());

    // The limits are on characters: 200 Cyrillic letters (400 bytes) fit.
    std::string name;
    // "Ж" takes two UTF-8 bytes, so this name is 400 bytes but 200 characters; with a 64-character
    // username and a 1024-character password, every field sits exactly at its limit.
    for (int i = 0; i < 200; ++i) name += "Ж";
    EXPECT_EQ(api->set_up(name, std::string(64, 'u'), std::string(1024, 'p')).status, 201);
    EXPECT_TRUE(setup_complete());
}

// A 64 KiB settings blob and a 70 KiB password both get 413, not 400, so the size refusal comes
// before field validation.
TEST_F(ApiTest, OversizedBodiesAre413AndStoreNothing) {
    json settings = {{"blob", std::string(64 * 1024, 'x')}};
    json request = {{"company_name", "Orvanta"}, {"company_settings", settings}, {"username", "admin"},
                    {"password", "secret password"}};
    expect_json_error(api->post(setup_path, request.dump()), 413);
    EXPECT_FALSE(setup_complete());

    json sign_in = {{"username", "admin"}, {"password", std::string(70 * 1024, 'p')}};
    expect_json_error(api->post(session_path, sign_in.dump()), 413);
}

TEST_F(ApiTest, SignInOpensASessionWithASafeCookie) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);

    expect_json_error(api->sign_in("admin", "wrong password"), 401);
    expect_json_error(api->sign_in("nobody", "secret password"), 401);
    // Usernames are compared case-sensitively.
    expect_json_error(api->sign_in("Admin", "secret password"), 401);
    expect_json_error(api->post(session_path, R"({"username":"admin"})"), 400);
    expect_json_error(api->post(session_path, R"({"username":"admin","password":7})"), 400);
    expect_json_error(api->post(session_path, "not json"), 400);
    // Correct credentials sent as text/plain are still refused with 415.
    expect_json_error(api->post(session_path, R"({"username":"admin","password":"secret password"})", "text/plain"), 415);

    auto signed_in = api->sign_in("admin", "secret password");
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(signed_in.header("Content-Type"), "application/json");
    EXPECT_EQ(signed_in.header("Cache-Control"), "no-store");
    EXPECT_EQ(signed_in.value["administrator"]["username"], "admin");
    std::string csrf = signed_in.value.value("csrf_token", "");
    // Unpadded base64 needs ceil(256 / 6) = 43 characters for 256 bits.
    EXPECT_GE(csrf.size(), 43u) << "a 256-bit token";

    std::string set_cookie = signed_in.header("Set-Cookie");
    for (const char* attribute : {"; HttpOnly", "; Secure", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(set_cookie.find(attribute), std::string::npos) << attribute << " missing in " << set_cookie;
    // Without a Domain attribute the cookie goes back only to the exact host.
    EXPECT_EQ(set_cookie.find("Domain"), std::string::npos);
    auto session = session_from(signed_in);
    // The session id is everything after the first '=' of the cookie.
    std::string session_id = session.cookie.substr(session.cookie.find('=') + 1);
    EXPECT_EQ(session_id.size(), 43u) << "256 bits in unpadded base64url";

    auto current = api->get(session_path, session.cookie);
    EXPECT_EQ(current.status, 200);
    EXPECT_EQ(current.value, json({{"administrator", {{"username", "admin"}}}, {"csrf_token", csrf}}));
    auto company = api->get(company_path, session.cookie);
    EXPECT_EQ(company.status, 200);
    EXPECT_EQ(company.value, json({{"name", "Orvanta"}, {"settings", json::object()}}));

    // A second sign-in is a second, different session; both live.
    auto second = session_from(api->sign_in("admin", "secret password"));
    EXPECT_NE(second.cookie, session.cookie);
    EXPECT_NE(second.csrf_token, csrf);
    EXPECT_EQ(api->get(session_path, second.cookie).status, 200);
    EXPECT_EQ(api->get(session_path, session.cookie).status, 200);

    // Neither the password nor a session id is ever written down as it is.
    std::string stored = stored_bytes();
    // Neither the plaintext password nor the raw session id may appear in any stored byte, while
    // an argon2id hash must.
    EXPECT_EQ(stored.find("secret password"), std::string::npos);
    EXPECT_EQ(stored.find(session_id), std::string::npos);
    EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
}

TEST_F(ApiTest, OnlyTheCookieOfALiveSessionSignsIn) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
    auto session = session_from(api->sign_in("admin", "secret password"));
    std::string name = session.cookie.substr(0, session.cookie.find('='));
    std::string id = session.cookie.substr(name.size() + 1);
    std::string changed = id;
    // Flipping character 5 between two valid letters keeps the id well formed but unknown.
    changed[5] = changed[5] == 'A' ? 'B' : 'A';

    // Refused: an empty value, the altered id, one character short, one extra, the right length in
    // quotes, the real id under other cookie names, and an SQL-shaped value.
    const std::vector<std::string> refused = {
        name + "=",
        name + "=" + changed,
        name + "=" + id.substr(0, 42),
        name + "=" + id + "A",
        name + "=" + std::string(43, '\''),
        "orvanta_session=" + id,
        "other=" + id,
        name + "=' OR 1=1 --",
    };
    for (const auto& cookie : refused) {
        SCOPED_TRACE(cookie);
        expect_json_error(api->get(session_path, cookie), 401);
        expect_json_error(api->get(company_path, cookie), 401);
    }
    // Other cookies around it do not matter.
    EXPECT_EQ(api->get(session_path, "theme=dark; " + session.cookie + "; lang=ru").status, 200);
}

TEST_F(ApiTest, SignOutNeedsTheSessionsCsrfToken) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
    auto first = session_from(api->sign_in("admin", "secret password"));
    auto second = session_from(api->sign_in("admin", "secret password"));

    // Without a cookie the answer is 401 before the token is looked at; with a cookie, a missing,
    // wrong, cut or other session's token is 403.
    expect_json_error(api->remove(session_path, "", first.csrf_token), 401);
    expect_json_error(api->remove(session_path, first.cookie, ""), 403);
    expect_json_error(api->remove(session_path, first.cookie, "wrong"), 403);
    expect_json_error(api->remove(session_path, first.cookie, first.csrf_token.substr(1)), 403);
    expect_json_error(api->remove(session_path, first.cookie, second.csrf_token), 403);
    EXPECT_EQ(api->get(session_path, first.cookie).status, 200) << "refused sign-outs end nothing";

    auto ended = api->remove(session_path, first.cookie, first.csrf_token);
    EXPECT_EQ(ended.status, 200) << ended.body;
    EXPECT_EQ(ended.header("Content-Type"), "application/json");
    std::string cleared = ended.header("Set-Cookie");
    // rfind at position 0 checks that Set-Cookie starts with "name=;", that is, the cookie is sent
    // back with an empty value.
    EXPECT_EQ(cleared.rfind(first.cookie.substr(0, first.cookie.find('=') + 1) + ";", 0), 0u) << cleared;
    EXPECT_NE(cleared.find("Max-Age=0"), std::string::npos) << cleared;

    expect_json_error(api->get(session_path, first.cookie), 401);
    expect_json_error(api->get(company_path, first.cookie), 401);
    // A second sign-out with the ended session is 401, not 403.
    expect_json_error(api->remove(session_path, first.cookie, first.csrf_token), 401);
    EXPECT_EQ(api->get(session_path, second.cookie).status, 200) << "other sessions stay";
}

TEST_F(ApiTest, SignInOverASessionReplacesIt) {
    ASSERT_EQ(api->set_up("Orvanta", "admin", "secret password").status, 201);
    auto old = session_from(api->sign_in("admin", "secret password"));
    // Signing in with the old cookie attached must end that session and issue a new one.
    auto renewed = session_from(api->sign_in("admin", "secret password", old.cookie));
    EXPECT_EQ(api->get(session_path, renewed.cookie).status, 200);
    expect_json_error(api->get(session_path, old.cookie), 401);
}

struct NameCase {
    const char* label;
    std::string company;
    std::string username;
};

// Each run gets a fresh server from SetUp, so the parameter cases do not share stored data.
class StoredVerbatimTest : public ServerTest, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_server()); }
};

TEST_P(StoredVerbatimTest, NamesComeBackExactly) {
    const auto& names = GetParam();
    // The company name is used as a settings key and the username as its value, beside an
    // SQL-shaped note.
    json settings = {{names.company, names.username}, {"note", "'; DELETE FROM sessions; --"}};
    ASSERT_EQ(api->set_up(names.company, names.username, "pass'word\"--", settings).status, 201);

    auto signed_in = api->sign_in(names.username, "pass'word\"--");
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(signed_in.value["administrator"]["username"], names.username);
    auto session = session_from(signed_in);
    auto company = api->get(company_path, session.cookie);
    EXPECT_EQ(company.value["name"], names.company);
    EXPECT_EQ(company.value["settings"], settings);
    // Setup still reads as complete after the SQL-shaped values, so the stored rows and tables are
    // intact.
    EXPECT_EQ(api->get(status_path).value["setup_complete"], true);
    EXPECT_EQ(api->get(session_path, session.cookie).status, 200);
}

// Each label becomes the test's name suffix, so it must be letters, digits and underscores only,
// as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    InjectionShapedAndUnicode, StoredVerbatimTest,
    ::testing::Values(NameCase{"sql_comment", "'; DROP TABLE companies; --", "admin'--"},
                      NameCase{"quotes", "O'Reilly \"Books\" `and` \\backslash\\", "\" OR \"1\"=\"1"},
                      NameCase{"unicode", "ООО «Ромашка» 🌼 日本語", "администратор"},
                      NameCase{"markup_and_controls", "<script>alert(1)</script>\t\n%s%n", "user\u00a0name\u200b"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace server_test
