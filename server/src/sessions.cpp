/*
 * Makes and reads the credentials of administrator sessions with libsodium. new_session draws a
 * random cookie value and CSRF token, and keeps the SHA-256 of the cookie's decoded 32 bytes as
 * the id the store looks up. Reading a Cookie header repeats that decoding and hashing, so only a
 * value that decodes to exactly 32 bytes yields a hash.
 */
#include "sessions.h"

#include <sodium.h>

#include "base/ascii.h"

namespace server {
namespace {

constexpr int base64_variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// 32 random bytes in URL-safe base64 without padding are 43 characters; the encoded length also
// counts the terminating NUL, which the returned string stops at.
std::string random_text() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, base64_variant)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, base64_variant);
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

std::optional<SessionIdHash> hash_of_cookie_value(std::string_view value) {
    unsigned char id[32];
    std::size_t id_length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(id, sizeof id, value.data(), value.size(), nullptr, &id_length, &end, base64_variant) != 0 ||
        id_length != sizeof id || end != value.data() + value.size())
        return std::nullopt;
    SessionIdHash hash;
    crypto_hash_sha256(hash.data(), id, sizeof id);
    sodium_memzero(id, sizeof id);
    return hash;
}

}  // namespace

NewSession new_session() {
    NewSession session;
    session.cookie_value = random_text();
    // The value was just made by random_text and decodes back to 32 bytes, so the optional is
    // never empty here.
    session.id_hash = *hash_of_cookie_value(session.cookie_value);
    session.csrf_token = random_text();
    return session;
}

std::optional<SessionIdHash> session_id_hash_from_cookies(std::string_view cookie_header) {
    while (!cookie_header.empty()) {
        auto end = cookie_header.find(';');
        std::string_view pair = base::ascii::trim_blanks(cookie_header.substr(0, end));
        cookie_header = end == std::string_view::npos ? std::string_view() : cookie_header.substr(end + 1);
        auto eq = pair.find('=');
        // The first pair with the cookie's name decides: a malformed value there gives nullopt
        // even if a later pair is well formed.
        if (eq != std::string_view::npos && base::ascii::trim_blanks(pair.substr(0, eq)) == session_cookie_name)
            return hash_of_cookie_value(base::ascii::trim_blanks(pair.substr(eq + 1)));
    }
    return std::nullopt;
}

std::string session_cookie(const std::string& cookie_value) {
    return std::string(session_cookie_name) + "=" + cookie_value + "; Max-Age=" +
           std::to_string(session_lifetime.count()) + "; Path=/; Secure; HttpOnly; SameSite=Strict";
}

std::string ended_session_cookie() {
    return std::string(session_cookie_name) + "=; Max-Age=0; Path=/; Secure; HttpOnly; SameSite=Strict";
}

// Sizes are compared first because sodium_memcmp compares equal lengths only; an empty expected
// token never matches.
bool csrf_token_matches(std::string_view expected, std::string_view given) {
    return !expected.empty() && expected.size() == given.size() &&
           sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace server
