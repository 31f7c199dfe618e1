#include "passwords.h"

#include <sodium.h>

#include <semaphore>

namespace server {
namespace {

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB); a burst of
// sign-ins must not take the machine's memory with it.
std::counting_semaphore<> hashing_slots(4);

struct HashingSlot {
    HashingSlot() { hashing_slots.acquire(); }
    ~HashingSlot() { hashing_slots.release(); }
};

std::string& stand_in_hash() {
    static std::string hash;
    return hash;
}

}  // namespace

base::Status start_password_hashing() {
    if (sodium_init() < 0) return base::fail(std::string("libsodium could not be initialised"));
    auto hash = hash_password("no administrator has this password");
    if (!hash) return base::fail(hash.error());
    stand_in_hash() = *hash;
    return base::Done{};
}

base::Result<std::string, base::Error> hash_password(std::string_view password) {
    HashingSlot slot;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return base::fail(std::string("out of memory while hashing a password"));
    return std::string(out);
}

bool password_matches(const std::string& stored_hash, std::string_view password) {
    HashingSlot slot;
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void check_password_against_nothing(std::string_view password) {
    password_matches(stand_in_hash(), password);
}

}  // namespace server
