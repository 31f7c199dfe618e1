#pragma once
// The built-in web assets as the platform sees them: plain bytes by key, and
// the content-security digests recorded when the table was made.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Which policy directive a digest belongs to: script-src or style-src.
enum class DigestKind { script, style };

// One content-security source for a built-in file: "'sha256-" + Base64 of the
// file's SHA-256 + "'".
struct CspDigest {
    DigestKind kind;
    std::string_view source;
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The plain bytes of the asset under `key` ("/index.html"); nothing when
    // there is no such entry or its stored bytes do not decode.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    // The digests that apply to every page (one per built-in script).
    virtual std::span<const CspDigest> csp_digests() const { return {}; }
    // The digests that apply only to the page under `key`.
    virtual std::span<const CspDigest> page_csp_digests(std::string_view /*key*/) const {
        return {};
    }
    // Whether every page (".html") is valid UTF-8 already, checked when the
    // assets were made; otherwise each answer checks its page.
    virtual bool pages_are_utf8() const { return false; }
};

}  // namespace platform
