#include "input.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace url::detail {
namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Whether one of the eight bytes of word is at least 0x80 or below 0x0E
// (tab, line feed and carriage return are): most URLs have neither, and are
// checked eight bytes at a time.
bool may_need_cleaning(std::uint64_t word) {
    constexpr std::uint64_t high = 0x8080808080808080;
    constexpr std::uint64_t low_bytes = 0x0E0E0E0E0E0E0E0E;
    return ((word | (word - low_bytes)) & high) != 0;
}

}  // namespace

std::string_view clean_input(std::string_view raw, std::string& storage) {
    while (!raw.empty() && is_c0_control_or_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_control_or_space(raw.back())) raw.remove_suffix(1);

    // Most texts need nothing more: check before copying.
    bool clean = true;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= raw.size(); i += 8) {
        std::memcpy(&word, raw.data() + i, 8);
        if (may_need_cleaning(word)) break;
    }
    while (i < raw.size() && clean) {
        if (static_cast<unsigned char>(raw[i]) < 0x80) {
            clean = !is_tab_or_newline(raw[i]);
            ++i;
            continue;
        }
        base::Utf8Sequence sequence = base::next_utf8_sequence(raw.substr(i));
        clean = sequence.well_formed;
        i += sequence.length;
    }
    if (clean) return raw;

    storage.clear();
    storage.reserve(raw.size() + 2);
    for (std::size_t i = 0; i < raw.size();) {
        base::Utf8Sequence sequence = base::next_utf8_sequence(raw.substr(i));
        if (!sequence.well_formed) {
            storage += base::replacement_character;
        } else if (!is_tab_or_newline(raw[i])) {
            storage.append(raw.substr(i, sequence.length));
        }
        i += sequence.length;
    }
    return storage;
}

}  // namespace url::detail
