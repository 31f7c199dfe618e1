#pragma once
// UTS #46 ToASCII with the options the URL Standard uses: CheckHyphens,
// UseSTD3ASCIIRules, Transitional_Processing and VerifyDnsLength off,
// CheckBidi and CheckJoiners on.
#include <optional>
#include <string>
#include <string_view>

namespace url::uts46 {

// The domain (UTF-8) in ASCII, or nothing when processing records an error.
std::optional<std::string> to_ascii(std::string_view domain);

}  // namespace url::uts46
