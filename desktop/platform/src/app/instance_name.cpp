#include "app/instance_name.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// FNV-1a: a name, not a secret; two keys sharing one is harmless but for the
// second start bringing the other's window forward.
std::uint64_t fold(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

// Each part of the identifier keeps its letters and digits and starts with
// a letter, and the whole stays short, as session bus names ask.
std::string instance_name(std::string_view identifier, std::string_view key) {
    std::string name;
    bool part_start = true;
    for (unsigned char c : identifier.substr(0, 200)) {
        if (c == '.') {
            if (!part_start) name += '.';
            part_start = true;
        } else if (std::isalnum(c) && c < 0x80) {
            if (part_start && std::isdigit(c)) name += '_';
            name += static_cast<char>(c);
            part_start = false;
        }
    }
    if (name.empty()) name = "app";
    if (name.back() != '.') name += '.';
    char hash[24];
    std::snprintf(hash, sizeof hash, "i%016llx", static_cast<unsigned long long>(fold(key)));
    return name + hash;
}

}  // namespace platform
