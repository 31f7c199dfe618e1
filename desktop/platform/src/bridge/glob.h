#pragma once
// Glob patterns of grants: "*" stands for any run of characters, "?" for one
// character; everything else stands for itself.
#include <string_view>

namespace platform {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace platform
