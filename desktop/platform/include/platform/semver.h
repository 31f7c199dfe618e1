#pragma once
// Semantic versions ("1.0.0", "2.1.3-rc.1+build.5").
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;     // empty when absent
    std::string build_metadata;  // empty when absent
    bool operator==(const SemanticVersion&) const = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace platform
