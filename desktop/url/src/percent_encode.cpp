/*
 * Percent-encodes bytes that fall in a chosen encode set as "%" plus two uppercase hex digits, and
 * decodes such escapes back to bytes. percent_encode scans for bytes in the set and hands each one
 * to percent_encode_byte.
 */
#include "percent_encode.h"

#include <array>
#include <cstdint>

#include "base/ascii.h"

namespace url::detail {

void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out) {
    if (!in_encode_set(byte, set)) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    // The high nibble comes first, so byte 0xA3 is written as "%A3".
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0xF]);
}

void percent_encode(std::string_view input, EncodeSet set, std::string& out) {
    // Bytes outside the set are copied in runs.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<unsigned char>(input[i]);
        if (!in_encode_set(byte, set)) continue;
        // Flushes the plain run before the escape so the output keeps the input's order.
        out.append(input, plain, i - plain);
        percent_encode_byte(byte, set, out);
        plain = i + 1;
    }
    out.append(input, plain, input.size() - plain);
}

}  // namespace url::detail

namespace url {

std::string percent_decode(std::string_view input) {
    // With no "%" there is nothing to decode, so the input is copied as it is.
    if (input.find('%') == std::string_view::npos) return std::string(input);
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must exist, so a "%4" at the end is kept as literal text.
        if (input[i] == '%' && i + 2 < input.size()) {
            int high = base::ascii::hex_value(input[i + 1]);
            int low = base::ascii::hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%41" this is 4*16+1 = 65; i then skips past the two digits.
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
