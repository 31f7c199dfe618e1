/*
 * Registers the /api/v1 handlers on an httplib server and carries each request from its JSON body,
 * through the store and the sign-in throttle, to a JSON answer. Every answer goes out through
 * send_json, which also sets no-store and nosniff headers, and every failure goes out as {"error":
 * ...} through send_error. Sign-in is the longest path: the throttle admits the attempt, the
 * handler sleeps the delay it gives, checks the password against the stored hash, and then reports
 * an outcome with finish on each return after an admission that was neither busy nor refused.
 * Session handlers find the session from the cookie with require_session, and sign-out also needs
 * the matching X-CSRF-Token header. All waits end at waits_end, two seconds before
 * answer_deadline.
 */
#include "api_routes.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <nlohmann/json.hpp>

#include "api_requests.h"
#include "passwords.h"
#include "request_router.h"
#include "sessions.h"
#include "base/ascii.h"

namespace server {
namespace {

using json = nlohmann::ordered_json;

void send_json(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(body.dump(), "application/json");
}

// Store failures are the server's own trouble: logged (they hold no request
// data) and answered without detail.
void send_internal_error(httplib::Response& response, const std::string& detail) {
    std::cerr << "orvanta-server: " << detail << std::endl;
    send_error(response, 500, "internal server error");
}

// Whole seconds since the Unix epoch, the unit the store's session lookups and expiry times take.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A cross-site form can post text/plain without asking first; it cannot
// post application/json. So the one unauthenticated write, the setup, and
// the sign-in take JSON only.
bool has_json_body(const httplib::Request& request) {
    std::string type = request.get_header_value("Content-Type");
    // Parameters after ";" such as a charset are dropped and trailing spaces trimmed, so
    // "Application/JSON ; charset=utf-8" becomes "Application/JSON", which matches ignoring case;
    // a missing header gives an empty string and so a 415.
    std::string media = type.substr(0, type.find(';'));
    while (!media.empty() && media.back() == ' ') media.pop_back();
    return base::ascii::equal_ignoring_case(media, "application/json");
}

// The body shared by sign-in and the current-session query; the csrf_token here is the value
// sign_out expects back in X-CSRF-Token.
json session_answer(const std::string& username, const std::string& csrf_token) {
    return json{{"administrator", {{"username", username}}}, {"csrf_token", csrf_token}};
}

// Time kept back from the request's deadline for writing the answer.
constexpr auto answer_writing_time = std::chrono::seconds(2);
// How often an attempt whose pair's allowance is held asks again.
constexpr auto pair_retry_interval = std::chrono::milliseconds(20);

// When a handler's waits must end for its answer to leave in time.
HashClock::time_point waits_end() { return answer_deadline - answer_writing_time; }

void send_busy(httplib::Response& response) {
    response.set_header("Retry-After", "1");
    send_error(response, 503, "the server is busy; try again in a moment");
}

struct SignedIn {
    SessionIdHash id_hash;
    LiveSession session;
};

// The live session named by the request's cookie. Answers 401 (or 500) itself
// and returns nullopt when there is none.
std::optional<SignedIn> require_session(Store& store, const httplib::Request& request, httplib::Response& response) {
    // Without a session cookie the answer is 401 at once, with no store lookup.
    auto id_hash = session_id_hash_from_cookies(request.get_header_value("Cookie"));
    if (!id_hash) {
        send_error(response, 401, "not signed in");
        return std::nullopt;
    }
    // Two failures are told apart here: a store error (the outer result) is a 500, while no live
    // session for the hash (an empty optional) is a 401.
    auto session = store.live_session(*id_hash, unix_now());
    if (!session) {
        send_internal_error(response, session.error().describe());
        return std::nullopt;
    }
    if (!*session) {
        send_error(response, 401, "not signed in");
        return std::nullopt;
    }
    return SignedIn{*id_hash, std::move(**session)};
}

void setup_status(Store& store, httplib::Response& response) {
    auto complete = store.setup_complete();
    if (!complete) return send_internal_error(response, complete.error().describe());
    send_json(response, 200, {{"setup_complete", *complete}});
}

void setup_administrator(Store& store, const httplib::Request& request, httplib::Response& response) {
    // Checks run cheapest first: media type (415), body fields (400), setup state (409), and only
    // then the password hash.
    if (!has_json_body(request)) return send_error(response, 415, "the body must be application/json");
    auto setup = read_setup_request(request.body);
    if (!setup) return send_error(response, 400, setup.error().describe());

    // Checked before the costly hash; checked again inside the transaction.
    auto complete = store.setup_complete();
    if (!complete) return send_internal_error(response, complete.error().describe());
    if (*complete) return send_error(response, 409, "the platform is already set up");

    // A failed hash is logged and answered as busy, a 503 with Retry-After, rather than as an
    // internal error.
    auto hash = hash_password(setup->password, waits_end());
    if (!hash) {
        std::cerr << "orvanta-server: " << hash.error().describe() << std::endl;
        return send_busy(response);
    }
    auto outcome = store.complete_setup(setup->company_name, setup->company_settings_json, setup->username, *hash);
    if (!outcome) return send_internal_error(response, outcome.error().describe());
    // Another setup finished between the earlier check and this transaction; the same 409 is
    // given.
    if (*outcome == SetupOutcome::already_complete)
        return send_error(response, 409, "the platform is already set up");
    send_json(response, 201, {{"setup_complete", true}});
}

void sign_in(Store& store, SignInThrottle& throttle, const httplib::Request& request, httplib::Response& response) {
    if (!has_json_body(request)) return send_error(response, 415, "the body must be application/json");
    auto credentials = read_sign_in_request(request.body);
    if (!credentials) return send_error(response, 400, credentials.error().describe());

    using Throttle = SignInThrottle;
    const auto& name = credentials->username;
    const auto& address = request.remote_addr;
    const auto waits_end_at = waits_end();
    // The throttle is keyed by the pair of user name and client address.
    auto admission = throttle.admit(name, address, Throttle::Clock::now());
    // Parallel attempts of one pair past its allowance wait for those being checked.
    while (admission.busy) {
        // Retries every 20 ms and gives up with 503 when the next retry would reach waits_end:
        // with 50 ms left, tries at about 0, 20 and 40 ms, then 40 + 20 >= 50 ends it.
        if (Throttle::Clock::now() + pair_retry_interval >= waits_end_at) return send_busy(response);
        std::this_thread::sleep_for(pair_retry_interval);
        admission = throttle.admit(name, address, Throttle::Clock::now());
    }
    auto refuse = [&](Throttle::Clock::duration wait) {
        // The wait is rounded up to whole seconds, so 1.2 s becomes "2".
        response.set_header("Retry-After", std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()));
        send_error(response, 429, "too many failed sign-ins; try again later");
    };
    if (admission.refused) return refuse(*admission.refused);
    // A slowed address, or a name under attack from many addresses: the
    // attempt waits its turn, or is told to come back when it would be late.
    if (Throttle::Clock::now() + admission.delay >= waits_end_at) {
        // An attempt that would sleep past waits_end is reported as unchecked and told to come
        // back after its delay with a 429.
        throttle.finish(name, address, Throttle::Outcome::unchecked, Throttle::Clock::now());
        return refuse(admission.delay);
    }
    std::this_thread::sleep_for(admission.delay);

    auto administrator = store.administrator(name);
    if (!administrator) {
        // A store failure after admission is still reported to the throttle, as unchecked, before
        // the 500.
        throttle.finish(name, address, Throttle::Outcome::unchecked, Throttle::Clock::now());
        return send_internal_error(response, administrator.error().describe());
    }
    // Stays empty when the password check did not finish; that attempt is reported as unchecked
    // and answered as busy.
    std::optional<bool> right;
    if (*administrator) {
        auto lane = admission.known ? HashLane::known : HashLane::strangers;
        right = password_matches((*administrator)->password_hash, credentials->password, lane, waits_end_at);
    } else if (check_password_against_nothing(credentials->password, waits_end_at)) {
        right = false;
    }
    if (!right) {
        throttle.finish(name, address, Throttle::Outcome::unchecked, Throttle::Clock::now());
        return send_busy(response);
    }
    // The outcome is reported before answering, so a wrong password counts with the throttle even
    // though the answer is a 401.
    throttle.finish(name, address, *right ? Throttle::Outcome::right : Throttle::Outcome::wrong,
                    Throttle::Clock::now());
    if (!*right) return send_error(response, 401, "wrong user name or password");

    // A sign-in over an existing session replaces it.
    if (auto old = session_id_hash_from_cookies(request.get_header_value("Cookie")))
        if (auto ended = store.end_session(*old); !ended) return send_internal_error(response, ended.error().describe());

    auto session = new_session();
    auto now = unix_now();
    // The store keeps only the id's hash; the expiry is now plus session_lifetime in seconds,
    // alongside the creation time.
    auto added = store.add_session(session.id_hash, (*administrator)->id, session.csrf_token,
                                   now + session_lifetime.count(), now);
    if (!added) return send_internal_error(response, added.error().describe());
    response.set_header("Set-Cookie", session_cookie(session.cookie_value));
    send_json(response, 200, session_answer((*administrator)->username, session.csrf_token));
}

void current_session(Store& store, const httplib::Request& request, httplib::Response& response) {
    auto signed_in = require_session(store, request, response);
    if (!signed_in) return;
    send_json(response, 200, session_answer(signed_in->session.username, signed_in->session.csrf_token));
}

void sign_out(Store& store, const httplib::Request& request, httplib::Response& response) {
    auto signed_in = require_session(store, request, response);
    if (!signed_in) return;
    // The token is checked only once the session is found, so an unknown session gets 401 and a
    // missing or wrong token gets 403.
    if (!csrf_token_matches(signed_in->session.csrf_token, request.get_header_value("X-CSRF-Token")))
        return send_error(response, 403, "missing or wrong CSRF token");
    if (auto ended = store.end_session(signed_in->id_hash); !ended) return send_internal_error(response, ended.error().describe());
    response.set_header("Set-Cookie", ended_session_cookie());
    send_json(response, 200, {{"signed_in", false}});
}

void company(Store& store, const httplib::Request& request, httplib::Response& response) {
    if (!require_session(store, request, response)) return;
    auto company = store.company();
    if (!company) return send_internal_error(response, company.error().describe());
    if (!*company) return send_error(response, 404, "no company has been set up");
    // Settings are stored as text and parsed back, so the answer holds them as a JSON object, not
    // as a string.
    json settings = json::parse((*company)->settings_json, nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded()) return send_internal_error(response, "the stored company settings are not JSON");
    send_json(response, 200, {{"name", (*company)->name}, {"settings", settings}});
}

}  // namespace

void send_error(httplib::Response& response, int status, const std::string& message) {
    send_json(response, status, {{"error", message}});
}

httplib::Server::HandlerResponse fill_empty_error(const httplib::Request&, httplib::Response& response) {
    // A 416 has no body: the library would cut one to the range asked for.
    if (!response.body.empty() || response.status == 416) return httplib::Server::HandlerResponse::Unhandled;
    switch (response.status) {
    case 400: send_error(response, 400, "bad request"); break;
    case 404: send_error(response, 404, "not found"); break;
    // With max_request_body at 64 * 1024, this reads "larger than 64 KiB".
    case 413: send_error(response, 413, "the request body is larger than " + std::to_string(max_request_body / 1024) + " KiB"); break;
    default: send_error(response, response.status, "the request failed"); break;
    }
    return httplib::Server::HandlerResponse::Handled;
}

// The handlers capture store and throttle by reference, so both must outlive the server's use of
// them.
void add_api_routes(httplib::Server& server, Store& store, SignInThrottle& throttle) {
    server.Get("/api/v1/setup/status", [&](const httplib::Request&, httplib::Response& res) { setup_status(store, res); });
    server.Post("/api/v1/setup/administrator",
                [&](const httplib::Request& req, httplib::Response& res) { setup_administrator(store, req, res); });
    server.Post("/api/v1/auth/session",
                [&](const httplib::Request& req, httplib::Response& res) { sign_in(store, throttle, req, res); });
    server.Get("/api/v1/auth/session",
               [&](const httplib::Request& req, httplib::Response& res) { current_session(store, req, res); });
    server.Delete("/api/v1/auth/session", [&](const httplib::Request& req, httplib::Response& res) { sign_out(store, req, res); });
    server.Get("/api/v1/company", [&](const httplib::Request& req, httplib::Response& res) { company(store, req, res); });
}

}  // namespace server
