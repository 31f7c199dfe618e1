#pragma once
// A request's head (request line and header section) checked while it is
// still arriving, so that no connection makes the server hold more than the
// limits below, and the framing of the body that follows it.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t max_request_line = 8 * 1024;     // bytes, CRLF included
inline constexpr std::size_t max_header_section = 16 * 1024;  // bytes after the request line, CRLFs included
inline constexpr std::size_t max_header_field = 8 * 1024;     // bytes of one field line
inline constexpr std::size_t max_header_fields = 100;
// The most a head can take, blank line included; reading stops past it.
inline constexpr std::size_t max_request_head = max_request_line + max_header_section;

struct HeadScan {
    enum class State { incomplete, complete, refused };
    State state = State::incomplete;
    std::size_t size = 0;  // complete: the head's length, blank line included
    int status = 0;        // refused: 400, 414 or 431
    std::size_t start = 0;  // empty lines before the request line, to be dropped (included in size)
};

// Looks at the bytes received so far for one request. Empty lines before
// the request line are passed over. Lines must end in CRLF; field lines
// must be a name, a colon and a value (no whitespace before the colon, no
// folded lines) with no control character but a tab.
HeadScan scan_head(std::string_view received);

struct RequestLine {
    int status = 0;          // not 0: refused with this status (400)
    std::string origin_line;  // set when the target was absolute-form: the line with it made origin-form, CRLF included
};

// Checks the request line and Host of a complete head (empty lines before
// it dropped): method, a target of visible ASCII in origin form (absolute
// form is turned into it), HTTP/1.1 or 1.0, and exactly one valid Host
// (HTTP/1.0: at most one).
RequestLine check_request_line(std::string_view head);

// The head without the Range fields the router could not read (another
// unit, bad syntax): a server ignores such a Range (RFC 9110, 14.2) and
// sends the whole answer, rather than a 416.
std::string without_unreadable_ranges(std::string_view head);

struct BodyFraming {
    enum class Kind { none, length, chunked };
    Kind kind = Kind::none;
    std::size_t length = 0;  // Kind::length
    int status = 0;          // not 0: refused with this status (400, 413, 415, 501)
};

// How the body after a complete head is delimited. A length above
// `max_body` is refused with 413 before any of the body is read; a
// Content-Encoding other than identity with 415.
BodyFraming body_framing(std::string_view head, std::size_t max_body);

}  // namespace server
