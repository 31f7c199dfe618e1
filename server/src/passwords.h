#pragma once
// Administrator passwords are kept only as Argon2id hashes (libsodium's
// encoded form, which carries its own salt and cost settings).
#include <string>
#include <string_view>

#include "base/error.h"

namespace server {

// Call once before anything else; the error says why libsodium cannot start.
base::Status start_password_hashing();

base::Result<std::string, base::Error> hash_password(std::string_view password);

// Checks a password against a stored hash in constant time.
bool password_matches(const std::string& stored_hash, std::string_view password);

// Burns the same time as a real check, for a user name that does not exist,
// so that the answer's timing does not tell which names exist.
void check_password_against_nothing(std::string_view password);

}  // namespace server
