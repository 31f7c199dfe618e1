#include "request_head.h"

#include <httplib.h>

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
    // NUL, a bare CR and the other controls are read differently by
    // different parsers; a tab is the one allowed in a value.
    for (char c : line.substr(colon + 1))
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_token_char(c)) return false;
    return true;
}

// A target is visible ASCII only: a tab, a space or a raw byte above 0x7E
// would be read as something else by a proxy or a log.
bool is_visible_ascii(std::string_view text) {
    for (char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return !text.empty();
}

// uri-host [":" port]: a registered name, an IPv4 address or a bracketed
// IP literal, and digits for the port.
bool is_host_value(std::string_view host) {
    std::string_view name = host;
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        for (char c : host.substr(1, close - 1))
            if (!base::ascii::is_digit(c) && !base::ascii::is_alpha(c) && c != ':' && c != '.') return false;
        name = host.substr(0, close + 1);
        host.remove_prefix(close + 1);
        if (!host.empty() && !host.starts_with(':')) return false;
    } else {
        auto colon = host.find(':');
        name = host.substr(0, colon);
        host = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        if (name.empty()) return false;
        for (char c : name)
            if (!base::ascii::is_alpha(c) && !base::ascii::is_digit(c) &&
                std::string_view("-._~%!$&'()*+,;=").find(c) == std::string_view::npos)
                return false;
    }
    if (host.empty()) return true;
    std::string_view port = host.substr(1);
    for (char c : port)
        if (!base::ascii::is_digit(c)) return false;
    return true;
}

// The field lines of a complete head, without their CRLFs.
template <class Each>
void for_each_field(std::string_view head, Each each) {
    std::size_t pos = head.find('\n') + 1;
    while (pos < head.size()) {
        std::size_t end = head.find('\n', pos);
        std::string_view line = head.substr(pos, end - pos - 1);
        pos = end + 1;
        if (line.empty()) break;
        auto colon = line.find(':');
        each(line.substr(0, colon), base::ascii::trim_blanks(line.substr(colon + 1)));
    }
}

}  // namespace

HeadScan scan_head(std::string_view received) {
    // A client may end its previous body with a stray CRLF (RFC 9112, 2.2);
    // they count against the request line's limit.
    std::size_t start = 0;
    while (received.substr(start, 2) == "\r\n") start += 2;
    if (start >= max_request_line) return refused(400);
    auto line_end = received.find('\n', start);
    if (line_end == std::string_view::npos)
        return received.size() >= max_request_line ? refused(414) : HeadScan{};
    if (line_end + 1 > max_request_line) return refused(414);
    if (line_end == start || received[line_end - 1] != '\r') return refused(400);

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
        if (end == pos + 1) return {HeadScan::State::complete, end + 1, 0, start};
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
    for_each_field(head, [&](std::string_view name, std::string_view value) {
        if (base::ascii::equal_ignoring_case(name, "Content-Length")) {
            length_text = value;
            ++lengths;
        } else if (base::ascii::equal_ignoring_case(name, "Transfer-Encoding")) {
            transfer_coding = value;
            ++codings;
        } else if (base::ascii::equal_ignoring_case(name, "Content-Encoding")) {
            content_coded = content_coded || !base::ascii::equal_ignoring_case(value, "identity");
        }
    });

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

RequestLine check_request_line(std::string_view head) {
    RequestLine checked;
    checked.status = 400;
    std::string_view line = head.substr(0, head.find("\r\n"));
    auto first_space = line.find(' ');
    auto last_space = line.rfind(' ');
    if (first_space == std::string_view::npos || first_space == last_space) return checked;
    std::string_view method = line.substr(0, first_space);
    std::string_view target = line.substr(first_space + 1, last_space - first_space - 1);
    std::string_view version = line.substr(last_space + 1);
    if (!is_token(method) || !is_visible_ascii(target)) return checked;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return checked;

    int hosts = 0;
    bool host_valid = true;
    for_each_field(head, [&](std::string_view name, std::string_view value) {
        if (!base::ascii::equal_ignoring_case(name, "Host")) return;
        ++hosts;
        host_valid = host_valid && is_host_value(value);
    });
    if (hosts > 1 || !host_valid || (hosts == 0 && version == "HTTP/1.1")) return checked;

    if (!target.starts_with('/') && target != "*") {
        // Absolute form, as a client talking to a proxy sends it; its
        // authority stands in for Host, of which only the syntax counted.
        auto scheme_end = target.find("://");
        if (scheme_end == std::string_view::npos) return checked;
        std::string_view scheme = target.substr(0, scheme_end);
        if (!base::ascii::equal_ignoring_case(scheme, "https") && !base::ascii::equal_ignoring_case(scheme, "http"))
            return checked;
        std::string_view rest = target.substr(scheme_end + 3);
        auto authority_end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authority_end);
        if (authority.find('@') != std::string_view::npos || !is_host_value(authority)) return checked;
        std::string_view origin = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
        if (origin.starts_with('#')) return checked;
        checked.origin_line = std::string(method) + " " + (origin.starts_with('/') ? "" : "/") + std::string(origin) +
                              " " + std::string(version) + "\r\n";
    }
    checked.status = 0;
    return checked;
}

std::string without_unreadable_ranges(std::string_view head) {
    std::size_t line_end = head.find('\n') + 1;
    std::string kept(head.substr(0, line_end));
    for (std::size_t pos = line_end; pos < head.size(); pos = line_end) {
        line_end = head.find('\n', pos) + 1;
        std::string_view line = head.substr(pos, line_end - pos);
        auto colon = line.find(':');
        httplib::Ranges ranges;
        bool unreadable = colon != std::string_view::npos &&
                          base::ascii::equal_ignoring_case(line.substr(0, colon), "Range") &&
                          !httplib::detail::parse_range_header(
                              std::string(base::ascii::trim_blanks(line.substr(colon + 1, line.size() - colon - 3))),
                              ranges);
        if (!unreadable) kept += line;
    }
    return kept;
}

}  // namespace server
