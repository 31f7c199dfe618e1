#include "scheme.h"

namespace url::detail {
namespace {

struct SpecialScheme {
    bool special;
    std::optional<std::uint16_t> port;
};

// Picked by length first: each length has at most two special schemes, and
// comparisons with a fixed length need no call.
SpecialScheme find(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            if (scheme == "ws") return {true, 80};
            break;
        case 3:
            if (scheme == "ftp") return {true, 21};
            if (scheme == "wss") return {true, 443};
            break;
        case 4:
            if (scheme == "http") return {true, 80};
            if (scheme == "file") return {true, std::nullopt};
            break;
        case 5:
            if (scheme == "https") return {true, 443};
            break;
    }
    return {false, std::nullopt};
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return find(scheme).special; }

std::optional<std::uint16_t> default_port(std::string_view scheme) { return find(scheme).port; }

}  // namespace url::detail
