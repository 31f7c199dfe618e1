#pragma once
// Percent-encoding with the URL Standard's encode sets, and percent-decoding.
// Input is UTF-8, so encoding a code point is encoding each of its bytes:
// every byte above 0x7E is in every set.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/text.h"

namespace url::detail {

enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
};

// One bit per encode set; each set is a superset of the one before it in
// the Standard's chain, except fragment, which branches off C0 control.
constexpr std::uint8_t encode_set_bit(EncodeSet set) { return std::uint8_t(1u << static_cast<int>(set)); }

inline constexpr std::array<std::uint8_t, 256> encode_sets = [] {
    std::array<std::uint8_t, 256> table{};
    auto add = [&](std::uint8_t bits, std::string_view chars) {
        for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
    };
    const std::uint8_t all = encode_set_bit(EncodeSet::c0_control) | encode_set_bit(EncodeSet::fragment) |
                             encode_set_bit(EncodeSet::query) | encode_set_bit(EncodeSet::special_query) |
                             encode_set_bit(EncodeSet::path) | encode_set_bit(EncodeSet::userinfo);
    for (int b = 0; b < 0x20; ++b) table[b] |= all;
    for (int b = 0x7F; b < 0x100; ++b) table[b] |= all;

    add(encode_set_bit(EncodeSet::fragment), " \"<>`");
    const std::uint8_t query_and_up = encode_set_bit(EncodeSet::query) | encode_set_bit(EncodeSet::special_query) |
                                      encode_set_bit(EncodeSet::path) | encode_set_bit(EncodeSet::userinfo);
    add(query_and_up, " \"#<>");
    add(encode_set_bit(EncodeSet::special_query), "'");
    add(encode_set_bit(EncodeSet::path) | encode_set_bit(EncodeSet::userinfo), "?^`{}");
    add(encode_set_bit(EncodeSet::userinfo), "/:;=@[\\]|");
    return table;
}();

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) { return (encode_sets[byte] & encode_set_bit(set)) != 0; }

// Appends byte to out, as "%XX" when it is in the set.
void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out);

void percent_encode(std::string_view input, EncodeSet set, std::string& out);

}  // namespace url::detail
