#pragma once
// Administrator sessions as the browser sees them: a random 256-bit session
// id in an HttpOnly cookie, of which the server keeps only the SHA-256 hash,
// and a CSRF token that state-changing requests must echo in X-CSRF-Token.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace server {

using SessionIdHash = std::array<unsigned char, 32>;

inline constexpr std::string_view session_cookie_name = "__Host-orvanta_session";
inline constexpr std::chrono::seconds session_lifetime = std::chrono::hours(12);

struct NewSession {
    std::string cookie_value;  // goes to the browser only
    SessionIdHash id_hash;     // goes to the database only
    std::string csrf_token;
};

NewSession new_session();

// The hash of the session id in a Cookie header, or nullopt when the header
// carries no well-formed session cookie.
std::optional<SessionIdHash> session_id_hash_from_cookies(std::string_view cookie_header);

// Set-Cookie values that open and end the session in the browser.
std::string session_cookie(const std::string& cookie_value);
std::string ended_session_cookie();

bool csrf_token_matches(std::string_view expected, std::string_view given);

}  // namespace server
