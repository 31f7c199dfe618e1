/*
 * Counts open connections per address group and in total, and records each connection's phase, all
 * in entries_ under one mutex. A connection's life runs through take, then enter at each phase
 * change, then give_back when its Slot is destroyed. When the total cap is reached, make_room
 * picks one other connection, shuts its socket down and stops counting it. The entry itself stays
 * in the list until that connection's own thread gives its slot back.
 */
#include "connection_slots.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace server {

std::string address_group(std::string_view address) {
    // A link-local address may carry its interface ("fe80::1%eth0").
    std::string text(address.substr(0, address.find('%')));
    in6_addr ip6{};
    // Text that is not IPv6, whether IPv4 or unparsable, is its own group.
    if (inet_pton(AF_INET6, text.c_str(), &ip6) != 1) return text;
    char buffer[INET6_ADDRSTRLEN];
    if (IN6_IS_ADDR_V4MAPPED(&ip6)) return inet_ntop(AF_INET, &ip6.s6_addr[12], buffer, sizeof buffer);
    // Zeroing the low 64 bits leaves the prefix, so "2001:db8::1:2:3:4" becomes "2001:db8::/64".
    std::memset(&ip6.s6_addr[8], 0, 8);
    return inet_ntop(AF_INET6, &ip6, buffer, sizeof buffer) + std::string("/64");
}

std::optional<ConnectionSlots::Slot> ConnectionSlots::take(const std::string& address, int fd, Clock::time_point now) {
    std::string group = address_group(address);
    std::lock_guard lock(mutex_);
    auto counted = per_group_.find(group);
    // The group cap is checked first; a connection refused here leaves no entry and no count
    // behind.
    if (counted != per_group_.end() && counted->second >= caps_.per_address) return std::nullopt;
    if (open_ >= caps_.total && !make_room()) return std::nullopt;
    ++per_group_[group];
    ++open_;
    entries_.push_back({std::move(group), fd, Phase::fresh, now});
    return std::optional<Slot>(std::in_place, *this, std::prev(entries_.end()));
}

// How much a connection has shown of itself: the lowest is closed first.
int ConnectionSlots::keep_rank(const Entry& entry) const {
    switch (entry.phase) {
    case Phase::fresh: return 0;
    case Phase::head:
    case Phase::body: return entry.answered_before ? 3 : 1;
    case Phase::idle: return entry.answered_before ? 2 : 0;
    case Phase::answer: return 4;
    }
    return 4;
}

bool ConnectionSlots::make_room() {
    auto weight = [&](const Entry& entry) {
        // Groups of up to six weigh 0, so they tie; larger groups weigh their count, so a group of
        // 40 loses a connection before a group of 7.
        std::size_t held = per_group_.at(entry.group);
        return held > browser_connections ? held : 0;
    };
    auto closes_before = [&](const Entry& a, const Entry& b) {
        if (weight(a) != weight(b)) return weight(a) > weight(b);
        if (keep_rank(a) != keep_rank(b)) return keep_rank(a) < keep_rank(b);
        return a.since < b.since;
    };
    Entry* victim = nullptr;
    for (Entry& entry : entries_)
        if (!entry.closed_for_room && (!victim || closes_before(entry, *victim))) victim = &entry;
    if (!victim) return false;
    // Its thread sees the end of its connection at its next wait.
    ::shutdown(victim->fd, SHUT_RDWR);
    victim->closed_for_room = true;
    count_out(*victim);
    return true;
}

bool ConnectionSlots::close_one() {
    std::lock_guard lock(mutex_);
    return make_room();
}

void ConnectionSlots::count_out(Entry& entry) {
    --open_;
    auto counted = per_group_.find(entry.group);
    if (--counted->second == 0) per_group_.erase(counted);
}

bool ConnectionSlots::enter(std::list<Entry>::iterator entry, Phase phase, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (entry->closed_for_room) return false;
    // Leaving the answer phase marks the connection as having been answered, which raises its rank
    // in later phases.
    if (entry->phase == Phase::answer) entry->answered_before = true;
    entry->phase = phase;
    entry->since = now;
    return true;
}

void ConnectionSlots::give_back(std::list<Entry>::iterator entry) {
    std::lock_guard lock(mutex_);
    // A connection closed for room was already counted out by make_room, so it is not counted out
    // a second time.
    if (!entry->closed_for_room) count_out(*entry);
    ::close(entry->fd);
    entries_.erase(entry);
}

}  // namespace server
