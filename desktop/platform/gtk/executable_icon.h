#pragma once
// The executable's own icon on Linux: an ICO file embedded at build time,
// decoded with GdkPixbuf.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/icon.h"

namespace platform::gtk {

// The group's best image for `size` (the smallest at least as large, else the
// largest), scaled to size x size; nothing when the file is not a well-formed
// icon group or its image is not a PNG.
std::optional<Icon> ico_icon(std::span<const std::uint8_t> ico, int size);

}  // namespace platform::gtk
