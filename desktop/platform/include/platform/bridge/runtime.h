#pragma once
// The bridge of one process: its invoke key, the resolution behind its lock,
// the channel store, and the judgement of each call.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/access_control.h"
#include "platform/assets/asset_origin.h"
#include "platform/bridge/call.h"
#include "platform/bridge/channel_store.h"
#include "platform/context.h"
#include "platform/error.h"
#include "url/url.h"

namespace platform {

struct BridgeSettings {
    std::string invoke_key;  // the process's secret; every call must carry it
    AssetOrigin asset_origin;
    std::vector<std::string> registered_schemes;  // URI schemes the web views answer
    // The origin of a front end served from elsewhere (the manifest's front
    // end is a URL): its documents are the application's own. Opaque, and so
    // equal to nothing, when the front end is built in.
    url::Origin front_end_origin = url::Origin::opaque();
};

// A fresh invoke key: 128 bits from the system's random source, as hex.
Result<std::string> make_invoke_key();

class BridgeRuntime {
public:
    BridgeRuntime(Resolution resolution, BridgeSettings settings);

    // The runtime for an application: a fresh key, the context's resolution,
    // and the asset scheme as the one registered scheme.
    static Result<std::unique_ptr<BridgeRuntime>> start(const Context& context, AssetOrigin asset_origin);

    const BridgeSettings& settings() const { return settings_; }
    ChannelStore& channels() { return channels_; }

    // Judges one call: it is answered, refused with a text, or dropped.
    BridgeOutcome judge(const BridgeCall& call);

private:
    // What the resolution says of one call, read under the lock.
    struct Verdict {
        bool permitted = false;
        bool check_application_commands = false;
    };
    Verdict look_up(const BridgeCall& call, bool local);

    BridgeSettings settings_;
    std::mutex resolution_lock_;
    Resolution resolution_;
    ChannelStore channels_;
};

// The one line written for a call whose key is wrong. It never shows the
// process's key, and shows the received one only escaped and shortened.
std::string wrong_key_diagnostic(std::string_view command, std::string_view received_key);

}  // namespace platform
