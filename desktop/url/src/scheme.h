#pragma once
// The special schemes and their default ports.
#include <cstdint>
#include <optional>
#include <string_view>

namespace url::detail {

bool is_special_scheme(std::string_view scheme);

// The port a special scheme uses when the URL names none; file has none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url::detail
