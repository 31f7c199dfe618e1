#pragma once
// The content-security policy of a built-in page: fresh nonces in place of
// the page's placeholders, the table's digests, and the header that allows
// exactly those.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/asset_provider.h"
#include "platform/error.h"
#include "platform/manifest.h"

namespace platform {

// Written into a page where a script or style element wants a nonce
// (<script nonce="__SCRIPT_NONCE__">); each is replaced by a fresh number.
inline constexpr std::string_view script_nonce_placeholder = "__SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__STYLE_NONCE__";

// Draws one nonce; nothing when no random number could be had.
using NonceSource = std::function<std::optional<std::uint64_t>()>;

// A 64-bit number from the system's cryptographic random source.
std::optional<std::uint64_t> random_nonce();

// A policy text ("default-src 'self'; img-src *") as directives.
PolicyDirectives parse_policy(std::string_view text);

// Directives joined by "; ", each its name and its sources.
std::string policy_header(const PolicyDirectives& policy);

// Replaces the nonce placeholders in `page` (unless the switch covers the
// directive), adds "'self'", the nonces and the digests to "script-src" and
// "style-src", and returns the header value. Fails only when a nonce could
// not be drawn: a page is never served with a guessable nonce.
Result<std::string> apply_content_security_policy(std::string& page,
                                                  const ContentSecurityPolicy& policy,
                                                  std::span<const CspDigest> digests,
                                                  const PolicyChangeSwitch& change_switch,
                                                  const NonceSource& nonce);

}  // namespace platform
