/*
 * Holds at most one pending JSON value per channel behind a mutex, so put and take may run on
 * different threads.
 */
#include "platform/bridge/channel_store.h"

namespace platform {

void ChannelStore::put(ChannelId channel, nlohmann::json data) {
    std::lock_guard guard(lock_);
    // A later put replaces a value not yet taken.
    queued_[channel] = std::move(data);
}

std::optional<nlohmann::json> ChannelStore::take(ChannelId channel) {
    std::lock_guard guard(lock_);
    auto found = queued_.find(channel);
    if (found == queued_.end()) return std::nullopt;
    nlohmann::json data = std::move(found->second);
    // Erasing means a second take gets nothing.
    queued_.erase(found);
    return data;
}

}  // namespace platform
