/*
 * Two byte-level text helpers. percent_decode turns %XX escapes into bytes and leaves malformed
 * ones as written. to_valid_utf8 copies well-formed UTF-8 and puts the replacement sequence in
 * place of each bad or cut-off sequence.
 */
#include "platform/assets/text.h"

namespace platform {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two more characters after it. An unfinished or non-hex escape, such as "%G1"
        // or a final "%4", is copied as is. Either hex case is read: "a%2fb" gives "a/b".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += bytes[i++];
            continue;
        }
        // How many continuation bytes the lead asks for, and the range the
        // first of them must fall in (which rules out overlong forms,
        // surrogates and code points above U+10FFFF).
        int needed = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            text += replacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        int seen = 0;
        while (seen < needed && end < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[end]);
            if (next < low || next > high) break;
            // Only the first continuation byte has the narrowed range; the others take the full
            // 0x80 to 0xBF.
            low = 0x80;
            high = 0xBF;
            ++seen;
            ++end;
        }
        if (seen == needed)
            text.append(bytes.substr(i, end - i));
        else
            text += replacement;
        // After a failure, i moves past the continuation bytes already accepted, and the byte that
        // broke the sequence is read again as a new lead: E2 82 41 gives one replacement, then
        // 0x41 is copied as ASCII.
        i = end;
    }
    return text;
}

}  // namespace platform
