#include "request_head.h"

#include <charconv>

#include "base/ascii.h"

namespace server {
namespace {

HeadScan refused(int status) { return {HeadScan::State::refused, 0, status}; }

bool is_token_char(char c) {
    return base::ascii::is_alpha(c) || base::ascii::is_digit(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A field line is a name (a token), a colon, then the value. Whitespace
// before the colon, and a line that starts with whitespace (an obsolete
// folded continuation), are where a proxy in front could read a different
// request out of the same bytes than this server does.
bool is_field_line(std::string_view line) {
    auto colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (char c : line.substr(0, colon))
        if (!is_token_char(c)) return false;
    return true;
}

}  // namespace

HeadScan scan_head(std::string_view received) {
    auto line_end = received.find('\n');
    if (line_end == std::string_view::npos)
        return received.size() >= max_request_line ? refused(414) : HeadScan{};
    if (line_end + 1 > max_request_line) return refused(414);
    if (line_end == 0 || received[line_end - 1] != '\r') return refused(400);

    const std::size_t section_start = line_end + 1;
    std::size_t fields = 0;
    for (std::size_t pos = section_start;;) {
        auto end = received.find('\n', pos);
        if (end == std::string_view::npos) {
            // What is here still needs at least its line feed.
            if (received.size() - section_start >= max_header_section || received.size() - pos >= max_header_field)
                return refused(431);
            return HeadScan{};
        }
        if (end == pos || received[end - 1] != '\r') return refused(400);
        if (end + 1 - section_start > max_header_section) return refused(431);
        if (end == pos + 1) return {HeadScan::State::complete, end + 1, 0};
        if (end + 1 - pos > max_header_field || ++fields > max_header_fields) return refused(431);
        if (!is_field_line(received.substr(pos, end - 1 - pos))) return refused(400);
        pos = end + 1;
    }
}

BodyFraming body_framing(std::string_view head, std::size_t max_body) {
    std::string_view length_text;
    std::string_view transfer_coding;
    int lengths = 0;
    int codings = 0;
    bool content_coded = false;
    std::size_t pos = head.find('\n') + 1;
    while (pos < head.size()) {
        std::size_t end = head.find('\n', pos);
        std::string_view line = head.substr(pos, end - pos - 1);  // without CRLF
        pos = end + 1;
        auto colon = line.find(':');
        std::string_view name = line.substr(0, colon);
        std::string_view value = base::ascii::trim_blanks(line.substr(colon + 1));
        if (base::ascii::equal_ignoring_case(name, "Content-Length")) {
            length_text = value;
            ++lengths;
        } else if (base::ascii::equal_ignoring_case(name, "Transfer-Encoding")) {
            transfer_coding = value;
            ++codings;
        } else if (base::ascii::equal_ignoring_case(name, "Content-Encoding")) {
            content_coded = content_coded || !base::ascii::equal_ignoring_case(value, "identity");
        }
    }

    BodyFraming framing;
    // No client of this API compresses its bodies, and decoding would let a
    // few bytes on the wire become any number in memory.
    if (content_coded) return {BodyFraming::Kind::none, 0, 415};
    // Two framings, or two of one, are how requests get smuggled past a proxy.
    if (lengths + codings > 1) return {BodyFraming::Kind::none, 0, 400};
    if (codings == 1) {
        if (!base::ascii::equal_ignoring_case(transfer_coding, "chunked")) return {BodyFraming::Kind::none, 0, 501};
        framing.kind = BodyFraming::Kind::chunked;
    } else if (lengths == 1) {
        std::size_t length = 0;
        auto [end, ec] = std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
        bool digits_only = !length_text.empty() && base::ascii::is_digit(length_text.front()) &&
                           end == length_text.data() + length_text.size();
        if (!digits_only) return {BodyFraming::Kind::none, 0, 400};
        if (ec == std::errc::result_out_of_range || length > max_body) return {BodyFraming::Kind::none, 0, 413};
        framing.kind = BodyFraming::Kind::length;
        framing.length = length;
    }
    return framing;
}

}  // namespace server
