#pragma once
// Administrator passwords are kept only as Argon2id hashes (libsodium's
// encoded form, which carries its own salt and cost settings). Hashing takes
// a slot of its lane, so that a burst of sign-ins cannot take the machine's
// memory, and no wait for a slot outlasts the request's deadline.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace server {

using HashClock = std::chrono::steady_clock;

enum class HashLane {
    strangers,  // setup, and sign-ins from pairs not known
    known,      // sign-ins of a (name, address) pair signed in recently: never behind strangers' hashes
};

// Call once before anything else; the error says why libsodium cannot start.
base::Status start_password_hashing();

// Fails when no slot came free by `deadline` too.
base::Result<std::string, base::Error> hash_password(std::string_view password, HashClock::time_point deadline);

// Checks a password against a stored hash in constant time; nullopt when no
// slot of `lane` came free by `deadline`.
std::optional<bool> password_matches(const std::string& stored_hash, std::string_view password, HashLane lane,
                                     HashClock::time_point deadline);

// Burns the same time as a real check, for a user name that does not exist,
// so that the answer's timing does not tell which names exist. False when
// no slot came free by `deadline`.
bool check_password_against_nothing(std::string_view password, HashClock::time_point deadline);

}  // namespace server
