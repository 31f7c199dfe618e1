#pragma once
// The Content-Type of an asset answer: decided by the requested path's
// extension where that is unambiguous, else by the bytes' leading signature.
#include <optional>
#include <string_view>

namespace platform {

// The bare type ("text/css") for the bytes served under the requested path.
// The path is the one asked for, not the key that was found, so a page
// served in place of a missing "/theme.css" is typed "text/css".
std::string_view asset_content_type(std::string_view path, std::string_view bytes);

// The type recognised from the bytes' leading signature, if any.
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

}  // namespace platform
