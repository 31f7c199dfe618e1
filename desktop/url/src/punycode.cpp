// Punycode as RFC 3492 section 6 gives it, with its parameter values. Every
// sum and product is checked against the integer limit before it happens.
#include "punycode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace url::punycode {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = 0x7FFFFFFF;

// A digit's value (either case), or kBase when the character is none.
std::uint32_t digit_value(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    return kBase;
}

char digit_char(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

constexpr std::uint32_t kAdaptLimit = ((kBase - kTMin) * kTMax) / 2;

// adapt()'s last quotient for every delta it can see, computed at compile
// time: encoding and decoding adapt once per code point, and this spares a
// division each time.
constexpr auto kAdaptQuotient = [] {
    std::array<std::uint8_t, kAdaptLimit + 1> table{};
    for (std::uint32_t delta = 0; delta <= kAdaptLimit; ++delta) {
        table[delta] = static_cast<std::uint8_t>((kBase - kTMin + 1) * delta / (delta + kSkew));
    }
    return table;
}();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > kAdaptLimit) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + kAdaptQuotient[delta];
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
    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= input.size()) return false;
            const std::uint32_t digit = digit_value(input[in++]);
            if (digit >= kBase) return false;
            if (digit > (kMaxInt - i) / w) return false;
            i += digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > kMaxInt / (kBase - t)) return false;
            w *= kBase - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > kMaxInt - n) return false;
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
    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    for (std::uint32_t handled = basic; handled < label.size();) {
        const std::uint64_t next = delta + std::uint64_t{m - n} * (handled + 1);
        if (next > kMaxInt) return false;
        delta = static_cast<std::uint32_t>(next);
        n = m;
        m = 0x110000;
        // A round adds at most one to delta per code point.
        if (label.size() > kMaxInt - delta) return false;
        for (char32_t c : label) {
            if (c != n) {
                delta += c < n;
                m = std::min(m, c > n ? c : char32_t{0x110000});
                continue;
            }
            // Digits go straight into the output: a delta below kMaxInt has
            // at most 10 (each digit divides by kBase - t, at least 10).
            const std::size_t at = out.size();
            out.resize(at + 10);
            std::size_t length = 0;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) break;
                // The common thresholds divide by constants, which compile to
                // multiplications.
                std::uint32_t digit;
                if (t == kTMin) {
                    digit = (q - t) % (kBase - kTMin), q = (q - t) / (kBase - kTMin);
                } else if (t == kTMax) {
                    digit = (q - t) % (kBase - kTMax), q = (q - t) / (kBase - kTMax);
                } else {
                    digit = (q - t) % (kBase - t), q = (q - t) / (kBase - t);
                }
                out[at + length++] = digit_char(t + digit);
            }
            out[at + length++] = digit_char(q);
            out.resize(at + length);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        if (++delta > kMaxInt) return false;
        ++n;
    }
    return true;
}

}  // namespace url::punycode
