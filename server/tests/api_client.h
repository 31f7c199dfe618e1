#pragma once
// A small client of the platform API for the tests: JSON requests with the
// session cookie and CSRF token, answers with their bodies read as JSON.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace server_test {

using json = nlohmann::ordered_json;

struct Answer {
    int status = 0;  // 0: no answer
    std::string body;
    json value;      // the body as JSON; discarded when it is not JSON
    httplib::Headers headers;

    std::string header(const std::string& name) const;
};

// A signed-in administrator as a browser would hold it.
struct Session {
    std::string cookie;  // "name=value", as it goes back in a Cookie header
    std::string csrf_token;
};

class ApiClient {
public:
    explicit ApiClient(httplib::SSLClient& client) : client_(client) {}

    Answer get(const std::string& path, const std::string& cookie = "");
    Answer post(const std::string& path, const std::string& body, const std::string& content_type = "application/json",
                const std::string& cookie = "");
    Answer remove(const std::string& path, const std::string& cookie, const std::string& csrf_token);

    Answer set_up(const std::string& company, const std::string& username, const std::string& password,
                  const json& settings = json::object());
    Answer sign_in(const std::string& username, const std::string& password, const std::string& cookie = "");

private:
    httplib::SSLClient& client_;
};

// The session a successful sign-in answer opens (empty fields if it opens none).
Session session_from(const Answer& sign_in);

}  // namespace server_test
