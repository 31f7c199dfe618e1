#include "passwords.h"

#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <semaphore>
#include <thread>

namespace server {
namespace {

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB): six at once at most.
std::counting_semaphore<> strangers_slots(4);
std::counting_semaphore<> known_slots(2);

class HashingSlot {
public:
    HashingSlot(HashLane lane, HashClock::time_point deadline)
        : slots_(lane == HashLane::known ? known_slots : strangers_slots), taken_(slots_.try_acquire_until(deadline)) {}
    ~HashingSlot() {
        if (taken_) slots_.release();
    }
    HashingSlot(const HashingSlot&) = delete;
    HashingSlot& operator=(const HashingSlot&) = delete;
    explicit operator bool() const { return taken_; }

private:
    std::counting_semaphore<>& slots_;
    bool taken_;
};

// Strangers' hashes run at this niceness, so that a flood of them leaves
// the CPU to a known pair's check and to every other request first.
constexpr int strangers_niceness = 10;

// Runs `work` in a thread of its own at the lane's priority; the calling
// thread (a connection's) keeps its own.
template <class Work>
void run_in_lane(HashLane lane, Work work) {
    if (lane == HashLane::known) return work();
    try {
        std::thread([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), strangers_niceness);
            work();
        }).join();
    } catch (const std::system_error&) {
        work();  // no thread to be had: the work is done all the same
    }
}

std::string& stand_in_hash() {
    static std::string hash;
    return hash;
}

}  // namespace

base::Status start_password_hashing() {
    if (sodium_init() < 0) return base::fail(std::string("libsodium could not be initialised"));
    auto hash = hash_password("no administrator has this password", HashClock::time_point::max());
    if (!hash) return base::fail(hash.error());
    stand_in_hash() = *hash;
    return base::Done{};
}

base::Result<std::string, base::Error> hash_password(std::string_view password, HashClock::time_point deadline) {
    HashingSlot slot(HashLane::strangers, deadline);
    if (!slot) return base::fail(std::string("no hashing slot came free in time"));
    char out[crypto_pwhash_STRBYTES];
    int hashed = -1;
    run_in_lane(HashLane::strangers, [&] {
        hashed = crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    });
    if (hashed != 0) return base::fail(std::string("out of memory while hashing a password"));
    return std::string(out);
}

std::optional<bool> password_matches(const std::string& stored_hash, std::string_view password, HashLane lane,
                                     HashClock::time_point deadline) {
    HashingSlot slot(lane, deadline);
    if (!slot) return std::nullopt;
    bool matches = false;
    run_in_lane(lane, [&] {
        matches = crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
    });
    return matches;
}

bool check_password_against_nothing(std::string_view password, HashClock::time_point deadline) {
    return password_matches(stand_in_hash(), password, HashLane::strangers, deadline).has_value();
}

}  // namespace server
