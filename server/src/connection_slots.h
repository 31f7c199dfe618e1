#pragma once
// How many connections are open, per client address group and in all, and
// what each is doing. A group is an IPv4 address, or an IPv6 /64 (what one
// client is usually given). A connection past its group's cap is refused at
// once. At the cap in all, room is made by closing one connection, whatever
// it is doing: from the group holding the most connections (groups of up to
// a browser's few count as equal), the one that has shown least: one that
// has sent nothing, then one whose first request is arriving, then the one
// idle longest after an answer, then a later request arriving, then an
// answer being made; the oldest first within each. So no number of
// connections, from one address or many, keeps another client out, and a
// client's kept-alive connection outlasts strangers' fresh ones.
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace server {

struct ConnectionCaps {
    std::size_t per_address = 64;  // per group; a browser opens 6, the load run 32
    std::size_t total = 512;       // each connection has its own thread
};

// Groups holding no more than this many connections (a browser's share)
// count as equal when a connection is chosen to be closed for room.
inline constexpr std::size_t browser_connections = 6;

// The group `address` (numeric, as accepted) counts in: an IPv4 address
// itself, also when written IPv4-mapped; for IPv6 its /64, as "prefix::/64".
std::string address_group(std::string_view address);

class ConnectionSlots {
    struct Entry;

public:
    using Clock = std::chrono::steady_clock;
    enum class Phase {
        fresh,    // the TLS handshake
        head,     // a request head arriving
        body,     // a request body arriving
        answer,   // the request being answered
        idle,     // waiting for a request (before the first, as fresh)
    };

    explicit ConnectionSlots(ConnectionCaps caps) : caps_(caps) {}

    // Held while one connection is open. Gives its place back and closes the
    // connection's socket when destroyed.
    class Slot {
    public:
        Slot(ConnectionSlots& slots, std::list<Entry>::iterator entry) : slots_(&slots), entry_(entry) {}
        Slot(Slot&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)), entry_(other.entry_) {}
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (slots_) slots_->give_back(entry_);
        }
        // Records what the connection does from `now` on. False when it has
        // been closed to make room: the connection is to end.
        bool enter(Phase phase, Clock::time_point now) { return slots_->enter(entry_, phase, now); }

    private:
        ConnectionSlots* slots_;
        std::list<Entry>::iterator entry_;
    };

    // A slot for a new connection on socket `fd` from `address`, in the fresh
    // phase; or nullopt, and `fd` left to the caller, when its group is at
    // its cap. The slot closes `fd`, and a connection closed to make room
    // has its socket shut down, always under the lock, so never is a socket
    // number shut down after it has been reused.
    std::optional<Slot> take(const std::string& address, int fd, Clock::time_point now);

    // Closes one connection as for a new one at the cap (the process is out
    // of descriptors). False when none is open.
    bool close_one();

private:
    struct Entry {
        std::string group;
        int fd;
        Phase phase;
        Clock::time_point since;
        bool answered_before = false;
        bool closed_for_room = false;
    };

    bool make_room();
    int keep_rank(const Entry& entry) const;
    void count_out(Entry& entry);
    bool enter(std::list<Entry>::iterator entry, Phase phase, Clock::time_point now);
    void give_back(std::list<Entry>::iterator entry);

    ConnectionCaps caps_;
    std::mutex mutex_;
    std::size_t open_ = 0;  // entries not closed for room
    std::unordered_map<std::string, std::size_t> per_group_;
    std::list<Entry> entries_;
};

}  // namespace server
