#pragma once
// Links out: a page's request that leaves the window's pages may go to the
// user's own browser or mail program. Only plain web and mail addresses go;
// anything that names a file, a share, a script, inline data, the
// application's own assets or another program's scheme stays refused.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The address to give the system's default handler for `target`, as the URL
// parser writes it; nothing when it must not leave. `asset_base` is the
// application base URL of the asset origin.
std::optional<std::string> link_out(std::string_view target, std::string_view asset_base);

}  // namespace platform
