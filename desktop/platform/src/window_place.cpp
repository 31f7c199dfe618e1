/*
 * Turns a WindowPlace into one line of space-separated integers and reads such a line back.
 * Writing emits width, height, a 0 or 1 for maximised, and the corner only when both coordinates
 * are known. Reading splits on single spaces and converts each word with from_chars. It then
 * checks the count of numbers and each range, and gives nothing at the first failed check. A line
 * written for in-range values with both coordinates, or with neither, reads back equal.
 */
#include "window_place.h"

#include <charconv>
#include <vector>

namespace platform {
namespace {

// Past these no screen goes; a size under the smallest leaves no page.
constexpr int smallest_side = 200;
// Sides are accepted from smallest_side to largest_side inclusive, so "199 700 0" is rejected and
// "200 700 0" is accepted.
constexpr int largest_side = 16384;
// Each corner coordinate may lie from -32767 to 32767 inclusive.
constexpr int farthest_corner = 32767;
// The limit counts the trailing newline and is checked before any parsing, so an oversized file
// costs no work.
constexpr std::size_t longest_file = 100;

// from_chars accepts a leading '-' but no '+', space or empty word. The whole word must be
// consumed, so "12a" fails, and a value that overflows int gives an error and nothing.
std::optional<int> number(std::string_view word) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string write_window_place(const WindowPlace& place) {
    std::string line = std::to_string(place.width) + " " + std::to_string(place.height) + " " +
                       (place.maximised ? "1" : "0");
    if (place.x && place.y) line += " " + std::to_string(*place.x) + " " + std::to_string(*place.y);
    return line + "\n";
}

std::optional<WindowPlace> read_window_place(std::string_view text) {
    if (text.size() > longest_file || !text.ends_with('\n')) return std::nullopt;
    text.remove_suffix(1);
    std::vector<int> numbers;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const auto value = number(text.substr(0, space));
        if (!value) return std::nullopt;
        numbers.push_back(*value);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    // Four numbers are rejected, because a corner needs both coordinates. For example, "1000 700 0
    // 120 80" gives {1000, 700, 0, 120, 80} with x 120 and y 80.
    if (numbers.size() != 3 && numbers.size() != 5) return std::nullopt;
    WindowPlace place{numbers[0], numbers[1], numbers[2] == 1, std::nullopt, std::nullopt};
    for (int side : {place.width, place.height})
        if (side < smallest_side || side > largest_side) return std::nullopt;
    // maximised was already taken as numbers[2] == 1, but any value other than 0 or 1, such as 2,
    // rejects the whole line here.
    if (numbers[2] != 0 && numbers[2] != 1) return std::nullopt;
    if (numbers.size() == 5) {
        for (int corner : {numbers[3], numbers[4]})
            if (corner < -farthest_corner || corner > farthest_corner) return std::nullopt;
        place.x = numbers[3];
        place.y = numbers[4];
    }
    return place;
}

}  // namespace platform
