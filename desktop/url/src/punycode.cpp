// Punycode as RFC 3492 section 6 gives it, with its parameter values. Every
// sum and product is checked against the integer limit before it happens.
#include "punycode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace url::punycode {
namespace {

constexpr std::uint32_t punycode_base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;
constexpr std::uint32_t max_int = 0x7FFFFFFF;

// A digit's value (either case), or punycode_base when the character is none.
std::uint32_t digit_value(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    return punycode_base;
}

char digit_char(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return t_min;
    if (k >= bias + t_max) return t_max;
    return k - bias;
}

constexpr std::uint32_t adapt_limit = ((punycode_base - t_min) * t_max) / 2;

// adapt()'s last quotient for every delta it can see, computed at compile
// time: encoding and decoding adapt once per code point, and this spares a
// division each time.
constexpr auto adapt_quotient = [] {
    std::array<std::uint8_t, adapt_limit + 1> table{};
    for (std::uint32_t delta = 0; delta <= adapt_limit; ++delta) {
        table[delta] = static_cast<std::uint8_t>((punycode_base - t_min + 1) * delta / (delta + skew));
    }
    return table;
}();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > adapt_limit) {
        delta /= punycode_base - t_min;
        k += punycode_base;
    }
    return k + adapt_quotient[delta];
}

}  // namespace

bool decode(std::string_view input, std::u32string& out) {
    out.clear();
    // The basic code points before the last delimiter; a delimiter with none
    // before it is no delimiter, and fails below as a non-digit.
    const std::size_t delimiter = input.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (std::size_t j = 0; j < delimiter; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) return false;
            out.push_back(static_cast<char32_t>(input[j]));
        }
        in = delimiter + 1;
    }
    std::uint32_t n = initial_n;
    std::uint32_t i = 0;
    std::uint32_t bias = initial_bias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = punycode_base;; k += punycode_base) {
            if (in >= input.size()) return false;
            const std::uint32_t digit = digit_value(input[in++]);
            if (digit >= punycode_base) return false;
            if (digit > (max_int - i) / w) return false;
            i += digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > max_int / (punycode_base - t)) return false;
            w *= punycode_base - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > max_int - n) return false;
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return true;
}

bool encode(std::u32string_view label, std::string& out) {
    std::uint32_t basic = 0;
    char32_t m = 0x110000;  // the smallest code point not yet handled
    for (char32_t c : label) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        } else if (c < m) {
            m = c;
        }
    }
    if (basic > 0) out.push_back('-');
    std::uint32_t n = initial_n;
    std::uint32_t delta = 0;
    std::uint32_t bias = initial_bias;
    for (std::uint32_t handled = basic; handled < label.size();) {
        const std::uint64_t next = delta + std::uint64_t{m - n} * (handled + 1);
        if (next > max_int) return false;
        delta = static_cast<std::uint32_t>(next);
        n = m;
        m = 0x110000;
        // A round adds at most one to delta per code point.
        if (label.size() > max_int - delta) return false;
        for (char32_t c : label) {
            if (c != n) {
                delta += c < n;
                m = std::min(m, c > n ? c : char32_t{0x110000});
                continue;
            }
            // Digits go straight into the output: a delta below max_int has
            // at most 10 (each digit divides by punycode_base - t, at least 10).
            const std::size_t at = out.size();
            out.resize(at + 10);
            std::size_t length = 0;
            std::uint32_t q = delta;
            for (std::uint32_t k = punycode_base;; k += punycode_base) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) break;
                // The common thresholds divide by constants, which compile to
                // multiplications.
                std::uint32_t digit;
                if (t == t_min) {
                    digit = (q - t) % (punycode_base - t_min), q = (q - t) / (punycode_base - t_min);
                } else if (t == t_max) {
                    digit = (q - t) % (punycode_base - t_max), q = (q - t) / (punycode_base - t_max);
                } else {
                    digit = (q - t) % (punycode_base - t), q = (q - t) / (punycode_base - t);
                }
                out[at + length++] = digit_char(t + digit);
            }
            out[at + length++] = digit_char(q);
            out.resize(at + length);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        if (++delta > max_int) return false;
        ++n;
    }
    return true;
}

}  // namespace url::punycode
