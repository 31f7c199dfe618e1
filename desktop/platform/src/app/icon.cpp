// The default window icon, as the backend reads the executable's own.
#include "platform/icon.h"

#include "backend.h"

namespace platform {

std::optional<Icon> load_default_window_icon(std::span<const std::uint8_t> ico_file) {
    return executable_icon(ico_file);
}

}  // namespace platform
