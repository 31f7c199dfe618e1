/*
 * Wraps an httplib TLS client so that each request can carry an optional session cookie and CSRF
 * token, and returns an Answer with the status, body, headers and the body parsed as JSON. Every
 * request method passes its httplib result through answer_from. set_up and sign_in build JSON
 * bodies and send them through post. session_from then turns a sign-in Answer's Set-Cookie header
 * and csrf_token field into a Session for later calls.
 */
#include "api_client.h"

namespace server_test {
namespace {

// When no response arrived, the Answer keeps status 0 and empty fields. Parsing runs with
// exceptions off, so a body that is not JSON gives a discarded value instead of throwing.
Answer answer_from(const httplib::Result& result) {
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.headers = result->headers;
    answer.value = json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
    return answer;
}

// An empty cookie sends no Cookie header at all rather than an empty one.
httplib::Headers cookie_header(const std::string& cookie) {
    if (cookie.empty()) return {};
    return {{"Cookie", cookie}};
}

}  // namespace

std::string Answer::header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

Answer ApiClient::get(const std::string& path, const std::string& cookie) {
    return answer_from(client_.Get(path.c_str(), cookie_header(cookie)));
}

Answer ApiClient::post(const std::string& path, const std::string& body, const std::string& content_type,
                       const std::string& cookie) {
    return answer_from(client_.Post(path.c_str(), cookie_header(cookie), body, content_type.c_str()));
}

Answer ApiClient::remove(const std::string& path, const std::string& cookie, const std::string& csrf_token) {
    auto headers = cookie_header(cookie);
    if (!csrf_token.empty()) headers.emplace("X-CSRF-Token", csrf_token);
    return answer_from(client_.Delete(path.c_str(), headers));
}

Answer ApiClient::set_up(const std::string& company, const std::string& username, const std::string& password,
                         const json& settings) {
    json body = {{"company_name", company}, {"company_settings", settings}, {"username", username}, {"password", password}};
    return post("/api/v1/setup/administrator", body.dump());
}

Answer ApiClient::sign_in(const std::string& username, const std::string& password, const std::string& cookie) {
    json body = {{"username", username}, {"password", password}};
    return post("/api/v1/auth/session", body.dump(), "application/json", cookie);
}

Session session_from(const Answer& sign_in) {
    Session session;
    std::string set_cookie = sign_in.header("Set-Cookie");
    // Keeps only the part before the first ';', so "sid=abc; Path=/; Secure" gives "sid=abc". With
    // no Set-Cookie header, header returns "" and the cookie stays empty.
    session.cookie = set_cookie.substr(0, set_cookie.find(';'));
    if (sign_in.value.is_object() && sign_in.value.contains("csrf_token") && sign_in.value["csrf_token"].is_string())
        session.csrf_token = sign_in.value["csrf_token"].get<std::string>();
    return session;
}

}  // namespace server_test
