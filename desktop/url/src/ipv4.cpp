#include "ipv4.h"

#include <cstdint>
#include <optional>

#include "base/ascii.h"

namespace url::detail {
namespace {

// Numbers above this are all equally invalid; saturating here keeps any
// length of digits from overflowing.
constexpr std::uint64_t too_large = std::uint64_t(1) << 33;

int digit_value(char c, int radix) {
    const int value = base::ascii::hex_value(c);
    return value < radix ? value : -1;
}

// One part of an IPv4 address, or nothing when it is not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        int digit = digit_value(c, radix);
        if (digit < 0) return std::nullopt;
        value = value * radix + digit;
        if (value > too_large) value = too_large;
    }
    return value;  // "0x" and "0" alone are zero
}

// The dot-separated parts, with one trailing empty part (a trailing dot) dropped.
struct Parts {
    std::string_view items[5];
    std::size_t count = 0;
    bool too_many = false;
};

Parts split_parts(std::string_view input) {
    Parts parts;
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
    for (;;) {
        std::size_t dot = input.find('.');
        if (parts.count == 5) {
            parts.too_many = true;
            return parts;
        }
        parts.items[parts.count++] = input.substr(0, dot);
        if (dot == std::string_view::npos) return parts;
        input.remove_prefix(dot + 1);
    }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
        if (domain.empty()) return false;
    }
    if (domain.empty()) return false;
    // Only a digit, a hex digit or the "x" of "0x" can end a number.
    const char last_byte = domain.back();
    if (base::ascii::hex_value(last_byte) < 0 && last_byte != 'x' && last_byte != 'X') return false;
    std::size_t dot = domain.rfind('.');
    std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

base::Result<IPv4Address, ParseError> parse_ipv4(std::string_view input) {
    Parts parts = split_parts(input);
    if (parts.too_many || parts.count > 4) return base::fail(ParseError::invalid_ipv4_address);

    std::uint64_t numbers[4];
    for (std::size_t i = 0; i < parts.count; ++i) {
        std::optional<std::uint64_t> number = parse_ipv4_number(parts.items[i]);
        if (!number) return base::fail(ParseError::invalid_ipv4_address);
        numbers[i] = *number;
    }
    for (std::size_t i = 0; i + 1 < parts.count; ++i) {
        if (numbers[i] > 255) return base::fail(ParseError::invalid_ipv4_address);
    }
    // The last number fills the bytes the other parts leave.
    std::uint64_t last = numbers[parts.count - 1];
    if (last >= (std::uint64_t(1) << (8 * (5 - parts.count)))) {
        return base::fail(ParseError::invalid_ipv4_address);
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < parts.count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<IPv4Address>(address);
}

}  // namespace url::detail
