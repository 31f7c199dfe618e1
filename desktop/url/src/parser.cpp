// The basic URL parser: the Standard's state machine over the cleaned input,
// with and without a base URL, writing the serialisation as it goes. States
// whose bytes are all treated alike take their whole run in one step; the
// authority (credentials, host, port) is read in one step once its end is
// known. Only UTF-8 is supported as the query encoding, and there is no state
// override (no setters).
#include <algorithm>
#include <array>
#include <charconv>

#include "host.h"
#include "input.h"
#include "percent_encode.h"
#include "scheme.h"
#include "base/ascii.h"
#include "url/url.h"

namespace url {

using detail::EncodeSet;
using detail::HostKind;

namespace {

constexpr int eof = -1;
constexpr std::size_t no_segment = std::string::npos;

enum class State {
    scheme_start,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_ignore_slashes,
    authority,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

using base::ascii::equal_ignoring_case;
using base::ascii::to_lower;
bool is_ascii_alpha(int c) { return c != eof && base::ascii::is_alpha(static_cast<char>(c)); }

bool is_scheme_byte(unsigned char c) {
    return base::ascii::is_alpha(static_cast<char>(c)) || base::ascii::is_digit(static_cast<char>(c)) || c == '+' ||
           c == '-' || c == '.';
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// "C:", "C|", "C:/..." and the like at the start of the rest of the input.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// What a byte means to the authority's scan.
constexpr std::uint8_t authority_end = 1;         // "/", "?", "#"
constexpr std::uint8_t special_authority_end = 2;  // "\\"
constexpr std::uint8_t at_sign = 4;
constexpr std::array<std::uint8_t, 256> authority_byte = [] {
    std::array<std::uint8_t, 256> table{};
    table['/'] = table['?'] = table['#'] = authority_end;
    table['\\'] = special_authority_end;
    table['@'] = at_sign;
    return table;
}();

// The bytes a path's one-pass scan stops at: those the path encode set
// takes, the ends of the path, the separators and what may start a dot
// segment.
constexpr std::array<bool, 256> path_scan_byte = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = detail::in_encode_set(static_cast<unsigned char>(b), EncodeSet::path);
    for (unsigned char b : std::string_view("?#/\\.%")) table[b] = true;
    return table;
}();

bool is_single_dot_segment(std::string_view s) { return s == "." || equal_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equal_ignoring_case(s, ".%2e") || equal_ignoring_case(s, "%2e.") ||
           equal_ignoring_case(s, "%2e%2e");
}

}  // namespace

class Parser {
public:
    Parser(std::string_view input, const Url* base) : base_(base), out_(url_.href_) {
        input_ = detail::clean_input(input, cleaned_);
        // Enough for the usual URL, whose serialisation is about as long as
        // its text (a base's parts only come with a relative one).
        out_.reserve(input_.size() + 16 + (base ? base->href_.size() : 0));
    }

    base::Result<Url, ParseError> run() {
        for (;;) {
            int c = pointer_ < size() ? static_cast<unsigned char>(input_[pointer_]) : eof;
            if (std::optional<ParseError> error = step(c)) return base::fail(*error);
            if (pointer_ >= size()) break;
            ++pointer_;
        }
        mark_path_without_host();
        return std::move(url_);
    }

private:
    using Outcome = std::optional<ParseError>;
    static constexpr Outcome go_on = std::nullopt;
    static constexpr std::uint32_t absent = Url::absent;

    Outcome step(int c) {
        switch (state_) {
            case State::scheme_start: return scheme_start_state(c);
            case State::no_scheme: return no_scheme_state(c);
            case State::special_relative_or_authority: return special_relative_or_authority_state(c);
            case State::path_or_authority: return path_or_authority_state(c);
            case State::relative: return relative_state(c);
            case State::relative_slash: return relative_slash_state(c);
            case State::special_authority_ignore_slashes: return special_authority_ignore_slashes_state(c);
            case State::authority: return authority_state();
            case State::file: return file_state(c);
            case State::file_slash: return file_slash_state(c);
            case State::file_host: return file_host_state();
            case State::path_start: return path_start_state(c);
            case State::path: return path_state(c);
            case State::opaque_path: return opaque_path_state(c);
            case State::query: return query_state(c);
            case State::fragment: return fragment_state(c);
        }
        return go_on;
    }

    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    std::uint32_t written() const { return static_cast<std::uint32_t>(out_.size()); }

    // The input after the current code point.
    std::string_view remaining() const {
        return pointer_ + 1 < size() ? input_.substr(static_cast<std::size_t>(pointer_ + 1)) : std::string_view();
    }
    bool remaining_starts_with(char c) const {
        std::string_view rest = remaining();
        return !rest.empty() && rest.front() == c;
    }
    // The input from the current code point on.
    std::string_view from_pointer() const {
        return pointer_ < size() ? input_.substr(static_cast<std::size_t>(pointer_)) : std::string_view();
    }

    // Where the first byte from the current one on that stop() accepts is,
    // or the input's end.
    template <class Stop>
    std::size_t find_from_pointer(Stop stop) const {
        std::size_t end = static_cast<std::size_t>(pointer_);
        while (end < input_.size() && !stop(static_cast<unsigned char>(input_[end]))) ++end;
        return end;
    }

    // The current byte and those after it up to the first that stop()
    // accepts; the pointer moves to the last of them. States that treat every
    // byte of such a run alike take it whole instead of one step per byte.
    template <class Stop>
    std::string_view take_run(Stop stop) {
        auto start = static_cast<std::size_t>(pointer_);
        std::size_t end = start + 1;
        while (end < input_.size() && !stop(static_cast<unsigned char>(input_[end]))) ++end;
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        return input_.substr(start, end - start);
    }

    // "/" always ends a path segment or authority; "\" does too in special URLs.
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    bool ends_authority(int c) const { return c == eof || is_slash(c) || c == '?' || c == '#'; }

    // Starts the serialisation afresh with the scheme, a URL without a host.
    void set_scheme(std::string_view scheme) {
        out_.assign(scheme);
        scheme_written();
    }
    // The scheme is out_ (lower case); adds its ":".
    void scheme_written() {
        url_.scheme_end_ = written();
        out_.push_back(':');
        special_ = detail::is_special_scheme(scheme());
        file_ = scheme() == "file";
        url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.path_start_ = written();
    }
    std::string_view scheme() const { return std::string_view(out_).substr(0, url_.scheme_end_); }
    std::string_view base_scheme() const { return base_->scheme(); }

    // Starts an authority with no credentials.
    void start_authority() {
        out_ += "//";
        url_.username_end_ = url_.host_start_ = written();
    }
    void host_written(HostKind kind) {
        url_.host_kind_ = kind;
        url_.host_end_ = url_.path_start_ = written();
    }

    // Takes the base's serialisation up to `end` (an offset into it, at or
    // after its path's start) and its offsets. The scheme is the base's.
    void copy_from_base(std::uint32_t end) {
        const Url& base = *base_;
        const std::uint32_t dot = base.host_kind_ == HostKind::none && !base.opaque_path_ &&
                                          base.path_start_ == base.scheme_end_ + 3
                                      ? 2
                                      : 0;  // the "/." before a path starting with "//"
        out_.assign(base.href_, 0, base.path_start_ - dot);
        out_.append(base.href_, base.path_start_, end - base.path_start_);
        url_.username_end_ = base.username_end_;
        url_.host_start_ = base.host_start_;
        url_.host_end_ = base.host_end_;
        url_.host_kind_ = base.host_kind_;
        url_.port_ = base.port_;
        url_.opaque_path_ = base.opaque_path_;
        url_.path_start_ = base.path_start_ - dot;
        url_.query_start_ = base.query_start_ < end ? base.query_start_ - dot : absent;
        url_.fragment_start_ = absent;
    }
    std::uint32_t base_path_end() const { return base_->path_end(); }
    std::uint32_t base_query_end() const { return base_->query_end(); }

    std::string_view path() const { return std::string_view(out_).substr(url_.path_start_); }

    void shorten_path() {
        std::string_view current = path();
        if (current.empty()) return;
        std::size_t last = current.rfind('/');
        if (file_ && last == 0 && is_normalized_windows_drive_letter(current.substr(1))) return;
        out_.resize(url_.path_start_ + last);
    }

    void clear_query() {
        if (url_.query_start_ == absent) return;
        out_.resize(url_.query_start_);
        url_.query_start_ = absent;
    }

    void start_query() {
        clear_query();
        url_.query_start_ = written();
        out_.push_back('?');
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment_start_ = written();
        out_.push_back('#');
        state_ = State::fragment;
    }

    // Without a host, "/." keeps a path that starts with "//" from reading
    // back as a host; it is not part of the path.
    void mark_path_without_host() {
        if (url_.host_kind_ != HostKind::none || url_.opaque_path_ || !path().starts_with("//")) return;
        out_.insert(url_.path_start_, "/.");
        url_.path_start_ += 2;
        if (url_.query_start_ != absent) url_.query_start_ += 2;
        if (url_.fragment_start_ != absent) url_.fragment_start_ += 2;
    }

    // The scheme state too: the scheme is read in one run.
    Outcome scheme_start_state(int c) {
        if (!is_ascii_alpha(c)) {
            state_ = State::no_scheme;
            --pointer_;
            return go_on;
        }
        const std::size_t end = find_from_pointer([](unsigned char b) { return !is_scheme_byte(b); });
        if (end == input_.size() || input_[end] != ':') {
            // Not a scheme after all: read the whole input again as relative.
            state_ = State::no_scheme;
            pointer_ = -1;
            return go_on;
        }
        const std::size_t start = static_cast<std::size_t>(pointer_);
        out_.append(input_, start, end - start);
        for (char& b : out_) b = to_lower(b);
        pointer_ = static_cast<std::ptrdiff_t>(end);
        scheme_written();
        if (file_) {
            state_ = State::file;
        } else if (special_ && base_ && base_scheme() == scheme()) {
            state_ = State::special_relative_or_authority;
        } else if (special_) {
            // The slashes states: every "/" and "\\" up to the authority
            // goes, however many there are.
            std::size_t authority = end + 1;
            while (authority < input_.size() && (input_[authority] == '/' || input_[authority] == '\\')) ++authority;
            pointer_ = static_cast<std::ptrdiff_t>(authority) - 1;
            state_ = State::authority;
        } else if (remaining_starts_with('/')) {
            state_ = State::path_or_authority;
            ++pointer_;
        } else {
            url_.opaque_path_ = true;
            state_ = State::opaque_path;
        }
        return go_on;
    }

    Outcome no_scheme_state(int c) {
        if (!base_ || (base_->has_opaque_path() && c != '#')) return ParseError::relative_url_without_base;
        if (base_->has_opaque_path()) {
            set_scheme(base_scheme());
            copy_from_base(base_query_end());
            start_fragment();
        } else if (base_scheme() != "file") {
            state_ = State::relative;
            --pointer_;
        } else {
            state_ = State::file;
            --pointer_;
        }
        return go_on;
    }

    Outcome special_relative_or_authority_state(int c) {
        if (c == '/' && remaining_starts_with('/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            --pointer_;
        }
        return go_on;
    }

    Outcome path_or_authority_state(int c) {
        if (c == '/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --pointer_;
        }
        return go_on;
    }

    Outcome relative_state(int c) {
        set_scheme(base_scheme());
        if (is_slash(c)) {
            state_ = State::relative_slash;
        } else if (c == '?') {
            copy_from_base(base_path_end());
            start_query();
        } else if (c == '#') {
            copy_from_base(base_query_end());
            start_fragment();
        } else if (c == eof) {
            copy_from_base(base_query_end());
        } else {
            copy_from_base(base_path_end());
            shorten_path();
            state_ = State::path;
            --pointer_;
        }
        return go_on;
    }

    Outcome relative_slash_state(int c) {
        if (is_slash(c)) {
            state_ = special_ ? State::special_authority_ignore_slashes : State::authority;
        } else {
            copy_from_base(base_->path_start_);
            state_ = State::path;
            --pointer_;
        }
        return go_on;
    }

    Outcome special_authority_ignore_slashes_state(int c) {
        if (c != '/' && c != '\\') {
            state_ = State::authority;
            --pointer_;
        }
        return go_on;
    }

    // The authority, host and port states at once: the authority ends at the
    // first "/", "?" or "#" ("\" too in special URLs); credentials are what
    // comes before its last "@", where every earlier "@" is part of them, and
    // the first ":" of them starts the password.
    Outcome authority_state() {
        const std::size_t start = static_cast<std::size_t>(pointer_);
        std::size_t end = start;
        std::size_t at = std::string_view::npos;
        const std::uint8_t stops = special_ ? authority_end | special_authority_end : authority_end;
        for (; end < input_.size(); ++end) {
            const std::uint8_t kind = authority_byte[static_cast<unsigned char>(input_[end])];
            if (kind == 0) continue;
            if (kind & stops) break;
            if (kind == at_sign) at = end - start;
        }
        std::string_view rest = input_.substr(start, end - start);

        start_authority();
        if (at != std::string_view::npos) {
            if (at + 1 == rest.size()) return ParseError::empty_host;
            const std::string_view credentials = rest.substr(0, at);
            const std::size_t colon = credentials.find(':');
            detail::percent_encode(credentials.substr(0, colon), EncodeSet::userinfo, out_);
            url_.username_end_ = written();
            if (colon != std::string_view::npos && colon + 1 < credentials.size()) {
                out_.push_back(':');
                detail::percent_encode(credentials.substr(colon + 1), EncodeSet::userinfo, out_);
            }
            if (written() != url_.host_start_) out_.push_back('@');
            url_.host_start_ = written();
            rest.remove_prefix(at + 1);
        }

        // The host ends at a ":" outside brackets.
        std::size_t colon = 0;
        for (bool inside_brackets = false; colon < rest.size(); ++colon) {
            const char b = rest[colon];
            if (b == ':' && !inside_brackets) break;
            if (b == '[') inside_brackets = true;
            if (b == ']') inside_brackets = false;
        }
        const std::string_view host = rest.substr(0, colon);
        if (host.empty() && (special_ || colon < rest.size())) return ParseError::empty_host;
        auto kind = detail::append_host(host, !special_, out_);
        if (!kind) return kind.error();
        host_written(kind.value());

        if (colon < rest.size()) {
            if (Outcome error = take_port(rest.substr(colon + 1))) return error;
        }
        // The path start state: a special URL's path starts at once, its
        // first "/" or "\\" taken.
        state_ = special_ ? State::path : State::path_start;
        const bool skip_slash = special_ && end < input_.size() && (input_[end] == '/' || input_[end] == '\\');
        pointer_ = static_cast<std::ptrdiff_t>(end) - (skip_slash ? 0 : 1);
        return go_on;
    }

    Outcome take_port(std::string_view digits) {
        std::uint32_t port = 0;
        for (char digit : digits) {
            if (!base::ascii::is_digit(digit)) return ParseError::invalid_port_number;
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            if (port > 65535) return ParseError::invalid_port_number;
        }
        if (digits.empty() || port == detail::default_port(scheme())) return go_on;
        url_.port_ = static_cast<std::int32_t>(port);
        char text[8];
        auto result = std::to_chars(text, text + sizeof text, port);
        out_.push_back(':');
        out_.append(text, result.ptr);
        url_.path_start_ = written();
        return go_on;
    }

    Outcome file_state(int c) {
        set_scheme("file");
        start_authority();
        host_written(HostKind::empty);
        if (c == '/' || c == '\\') {
            state_ = State::file_slash;
            return go_on;
        }
        if (!base_ || base_scheme() != "file") {
            state_ = State::path;
            --pointer_;
            return go_on;
        }
        if (c == '?') {
            copy_from_base(base_path_end());
            start_query();
        } else if (c == '#') {
            copy_from_base(base_query_end());
            start_fragment();
        } else if (c == eof) {
            copy_from_base(base_query_end());
        } else {
            copy_from_base(base_path_end());
            if (!starts_with_windows_drive_letter(from_pointer())) {
                shorten_path();
            } else {
                out_.resize(url_.path_start_);
            }
            state_ = State::path;
            --pointer_;
        }
        return go_on;
    }

    Outcome file_slash_state(int c) {
        if (c == '/' || c == '\\') {
            state_ = State::file_host;
            return go_on;
        }
        if (base_ && base_scheme() == "file") {
            out_.resize(url_.host_start_);
            out_.append(base_->hostname());
            host_written(base_->host_kind_);
            // A path relative to a drive stays on the base's drive.
            const std::string_view base_path = base_->pathname();
            const std::string_view first = base_path.substr(0, base_path.find('/', 1));
            if (!starts_with_windows_drive_letter(from_pointer()) && first.size() == 3 &&
                is_normalized_windows_drive_letter(first.substr(1))) {
                out_.append(first);
            }
        }
        state_ = State::path;
        --pointer_;
        return go_on;
    }

    // The whole host at once, up to the path, query or fragment.
    Outcome file_host_state() {
        const std::size_t end =
            find_from_pointer([](unsigned char b) { return b == '/' || b == '\\' || b == '?' || b == '#'; });
        const auto start = static_cast<std::size_t>(pointer_);
        const std::string_view host = input_.substr(start, end - start);
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        if (is_windows_drive_letter(host)) {
            // "file://C:/": the drive letter is the first path segment, not
            // a host.
            open_segment();
            out_.append(host);
            state_ = State::path;
            return go_on;
        }
        state_ = State::path_start;
        if (host.empty()) return go_on;
        auto kind = detail::append_host(host, false, out_);
        if (!kind) return kind.error();
        if (kind.value() == HostKind::domain && out_.compare(url_.host_start_, std::string::npos, "localhost") == 0) {
            out_.resize(url_.host_start_);
            host_written(HostKind::empty);
        } else {
            host_written(kind.value());
        }
        return go_on;
    }

    Outcome path_start_state(int c) {
        if (special_) {
            state_ = State::path;
            if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != eof) {
            state_ = State::path;
            if (c != '/') --pointer_;
        }
        return go_on;
    }

    // Each segment is written as "/" and its text as it is read; when it
    // ends, a dot segment is taken back out.
    void open_segment() {
        out_.push_back('/');
        segment_start_ = out_.size();
    }

    // The rest of the path in one pass, when no segment of it can be a dot
    // segment (none starts with "." or "%") and no "\\" separates segments:
    // bytes are copied in runs and encoded where they must be. False, with
    // nothing written, when the path needs reading segment by segment.
    bool take_plain_path() {
        const std::size_t written_before = out_.size();
        const auto start = static_cast<std::size_t>(pointer_);
        std::size_t run = start;  // the first byte not yet written
        std::size_t end = start;
        for (; end < input_.size(); ++end) {
            const auto b = static_cast<unsigned char>(input_[end]);
            if (!path_scan_byte[b]) continue;
            if (b == '?' || b == '#') break;
            if (b == '/' || (b == '\\' && !special_)) continue;
            const bool segment_start = end == start || input_[end - 1] == '/';
            if ((b == '.' || b == '%') && !segment_start) continue;
            if (b == '.' || b == '%' || b == '\\') {
                out_.resize(written_before);
                return false;
            }
            out_.append(input_, run, end - run);
            detail::percent_encode_byte(b, EncodeSet::path, out_);
            run = end + 1;
        }
        out_.append(input_, run, end - run);
        segment_start_ = out_.rfind('/') + 1;
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        return true;
    }

    Outcome path_state(int c) {
        auto ends_segment = [&](int b) { return b == eof || is_slash(b) || b == '?' || b == '#'; };
        if (segment_start_ == no_segment) {
            open_segment();
            // Drive letters are looked for segment by segment.
            if (!file_ && !ends_segment(c) && take_plain_path()) return go_on;
        }
        if (!ends_segment(c)) {
            detail::percent_encode(take_run(ends_segment), EncodeSet::path, out_);
            return go_on;
        }
        const std::string_view segment = std::string_view(out_).substr(segment_start_);
        if (is_double_dot_segment(segment)) {
            out_.resize(segment_start_ - 1);
            shorten_path();
            if (!is_slash(c)) out_.push_back('/');
        } else if (is_single_dot_segment(segment)) {
            out_.resize(is_slash(c) ? segment_start_ - 1 : segment_start_);
        } else if (file_ && segment_start_ == url_.path_start_ + 1 && is_windows_drive_letter(segment)) {
            out_[segment_start_ + 1] = ':';
        }
        segment_start_ = no_segment;
        if (c == '?') start_query();
        if (c == '#') start_fragment();
        return go_on;
    }

    Outcome opaque_path_state(int c) {
        if (c == '#') {
            start_fragment();
        } else if (c == '?') {
            start_query();
        } else if (c == ' ') {
            // A space just before the query or fragment is encoded so that
            // the serialised URL parses back to the same path.
            out_ += (remaining_starts_with('?') || remaining_starts_with('#')) ? "%20" : " ";
        } else if (c != eof) {
            auto run = take_run([](int b) { return b == '#' || b == '?' || b == ' '; });
            detail::percent_encode(run, EncodeSet::c0_control, out_);
        }
        return go_on;
    }

    // With UTF-8 as the only encoding, each byte is encoded as it comes.
    Outcome query_state(int c) {
        if (c == '#') {
            start_fragment();
        } else if (c != eof) {
            const auto start = static_cast<std::size_t>(pointer_);
            const std::size_t end = std::min(input_.find('#', start), input_.size());
            pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
            detail::percent_encode(input_.substr(start, end - start),
                                   special_ ? EncodeSet::special_query : EncodeSet::query, out_);
        }
        return go_on;
    }

    Outcome fragment_state(int c) {
        if (c != eof) {
            detail::percent_encode(input_.substr(static_cast<std::size_t>(pointer_)), EncodeSet::fragment, out_);
            pointer_ = size() - 1;
        }
        return go_on;
    }

    std::string cleaned_;
    std::string_view input_;
    const Url* base_;
    Url url_;
    std::string& out_;  // url_'s serialisation
    State state_ = State::scheme_start;
    std::ptrdiff_t pointer_ = 0;
    std::size_t segment_start_ = no_segment;  // in out_, after the segment's "/"
    bool special_ = false;
    bool file_ = false;
};

base::Result<Url, ParseError> parse(std::string_view input, const Url* base) { return Parser(input, base).run(); }

}  // namespace url
