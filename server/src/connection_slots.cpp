#include "connection_slots.h"

namespace server {

std::optional<ConnectionSlots::Slot> ConnectionSlots::take(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (open_ >= caps_.total) return std::nullopt;
    std::size_t& from_address = per_address_[address];
    if (from_address >= caps_.per_address) return std::nullopt;
    ++from_address;
    ++open_;
    return std::optional<Slot>(std::in_place, *this, address);
}

void ConnectionSlots::give_back(const std::string& address) {
    std::lock_guard lock(mutex_);
    --open_;
    auto found = per_address_.find(address);
    if (--found->second == 0) per_address_.erase(found);
}

}  // namespace server
