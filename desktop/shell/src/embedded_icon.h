#pragma once
#include <cstdint>
#include <span>

namespace shell {

// icons/icon.ico, compiled into the executable.
std::span<const std::uint8_t> embedded_icon();

}  // namespace shell
