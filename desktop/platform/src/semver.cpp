/*
 * Parses a semantic version into major, minor, patch, pre-release and build metadata, and fails
 * with a message quoting the input. Build metadata is cut off at the first '+', then the
 * pre-release at the first '-' of what remains, and then three dot-separated numbers are read. For
 * example, "1.2.3-rc.1+b.5" gives 1, 2, 3, "rc.1" and "b.5".
 */
#include "platform/semver.h"

#include <charconv>

namespace platform {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // With no dot left, substr runs to the end. An empty part, as in "a..b" or a trailing dot,
        // fails.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        for (char c : part)
            if (!is_identifier_char(c)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// A number without leading zeros.
bool parse_number(std::string_view text, std::uint64_t& out) {
    // Leading zeros are refused, so "01" fails but "0" passes; from_chars also fails on a value
    // too big for 64 bits.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build_metadata = core.substr(plus + 1);
        if (!valid_identifiers(version.build_metadata))
            return fail("invalid build metadata in version \"" + std::string(text) + "\"");
        core = core.substr(0, plus);
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = core.substr(dash + 1);
        if (!valid_identifiers(version.pre_release))
            return fail("invalid pre-release in version \"" + std::string(text) + "\"");
        core = core.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos) || !parse_number(core.substr(0, dot), *parts[i]))
            return fail("invalid version \"" + std::string(text) + "\": expected major.minor.patch");
        core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
    }
    return version;
}

}  // namespace platform
