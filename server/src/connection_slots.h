#pragma once
// How many connections are open, per client address and in all: a
// connection past either cap is refused at once, so that one address cannot
// hold every connection and all of them together cannot exhaust the process.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

struct ConnectionCaps {
    std::size_t per_address = 64;  // a browser opens 6, the load run 32
    std::size_t total = 512;       // each connection has its own thread
};

class ConnectionSlots {
public:
    explicit ConnectionSlots(ConnectionCaps caps) : caps_(caps) {}

    // Held while one connection is open; gives its place back when destroyed.
    class Slot {
    public:
        Slot(ConnectionSlots& slots, std::string address) : slots_(&slots), address_(std::move(address)) {}
        Slot(Slot&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)), address_(std::move(other.address_)) {}
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (slots_) slots_->give_back(address_);
        }

    private:
        ConnectionSlots* slots_;
        std::string address_;
    };

    // A slot for a new connection from `address`, or nullopt at a cap.
    std::optional<Slot> take(const std::string& address);

private:
    void give_back(const std::string& address);

    ConnectionCaps caps_;
    std::mutex mutex_;
    std::size_t open_ = 0;
    std::unordered_map<std::string, std::size_t> per_address_;
};

}  // namespace server
