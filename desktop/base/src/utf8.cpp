#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace base {

Utf8Sequence next_utf8_sequence(std::string_view text) {
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {1, true};
    std::size_t trail = 0;
    unsigned char lower = 0x80, upper = 0xBF;  // bounds of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t i = 1;
    for (; i <= trail && i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < lower || byte > upper) break;
        lower = 0x80;
        upper = 0xBF;
    }
    return {i, i == trail + 1};
}

bool is_valid_utf8(std::string_view bytes) {
    constexpr std::uint64_t high = 0x8080808080808080;
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint64_t words[4];
        if (i + sizeof words <= bytes.size() &&
            (std::memcpy(words, bytes.data() + i, sizeof words), ((words[0] | words[1] | words[2] | words[3]) & high) == 0)) {
            i += sizeof words;  // 32 ASCII bytes
            continue;
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Sequence sequence = next_utf8_sequence(bytes.substr(i));
        if (!sequence.well_formed) return false;
        i += sequence.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Well-formed runs are copied whole; only ill-formed sequences stop one.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Sequence sequence = next_utf8_sequence(bytes.substr(i));
        if (!sequence.well_formed) {
            text.append(bytes, run, i - run);
            text += replacement_character;
            run = i + sequence.length;
        }
        i += sequence.length;
    }
    text.append(bytes, run, bytes.size() - run);
    return text;
}

}  // namespace base
