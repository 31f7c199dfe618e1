#include "percent_encode.h"

#include <array>
#include <cstdint>

#include "url/ascii.h"

namespace url::detail {
namespace {

// One bit per encode set; each set is a superset of the one before it in
// the Standard's chain, except fragment, which branches off C0 control.
constexpr std::uint8_t bit(EncodeSet set) { return std::uint8_t(1u << static_cast<int>(set)); }

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    auto add = [&](std::uint8_t bits, std::string_view chars) {
        for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
    };
    const std::uint8_t all = bit(EncodeSet::c0_control) | bit(EncodeSet::fragment) |
                             bit(EncodeSet::query) | bit(EncodeSet::special_query) |
                             bit(EncodeSet::path) | bit(EncodeSet::userinfo);
    for (int b = 0; b < 0x20; ++b) table[b] |= all;
    for (int b = 0x7F; b < 0x100; ++b) table[b] |= all;

    add(bit(EncodeSet::fragment), " \"<>`");
    const std::uint8_t query_and_up = bit(EncodeSet::query) | bit(EncodeSet::special_query) |
                                      bit(EncodeSet::path) | bit(EncodeSet::userinfo);
    add(query_and_up, " \"#<>");
    add(bit(EncodeSet::special_query), "'");
    add(bit(EncodeSet::path) | bit(EncodeSet::userinfo), "?^`{}");
    add(bit(EncodeSet::userinfo), "/:;=@[\\]|");
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();


}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return (kTable[byte] & bit(set)) != 0; }

void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out) {
    if (!in_encode_set(byte, set)) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

void percent_encode(std::string_view input, EncodeSet set, std::string& out) {
    // Bytes outside the set are copied in runs.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<unsigned char>(input[i]);
        if (!in_encode_set(byte, set)) continue;
        out.append(input, plain, i - plain);
        percent_encode_byte(byte, set, out);
        plain = i + 1;
    }
    out.append(input, plain, input.size() - plain);
}

}  // namespace url::detail

namespace url {

std::string percent_decode(std::string_view input) {
    if (input.find('%') == std::string_view::npos) return std::string(input);
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size()) {
            int high = ascii::hex_value(input[i + 1]);
            int low = ascii::hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
    return out;
}

}  // namespace url
