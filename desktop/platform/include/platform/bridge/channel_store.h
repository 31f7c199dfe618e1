#pragma once
// Data that commands queue for a page, per channel, until the page fetches it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace platform {

using ChannelId = std::uint32_t;

class ChannelStore {
public:
    void put(ChannelId channel, nlohmann::json data);
    // Hands out and forgets the channel's data; nothing when none is queued.
    std::optional<nlohmann::json> take(ChannelId channel);

private:
    std::mutex lock_;
    std::map<ChannelId, nlohmann::json> queued_;
};

}  // namespace platform
