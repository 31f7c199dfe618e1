// The basic URL parser: a state machine over the cleaned input, one step per
// state, with and without a base URL. Only UTF-8 is supported as the query
// encoding, and there is no state override (no setters).
#include <optional>

#include "host.h"
#include "input.h"
#include "percent_encode.h"
#include "scheme.h"
#include "url/ascii.h"
#include "url/url.h"

namespace url {

using detail::EncodeSet;

namespace {

constexpr int kEof = -1;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

using ascii::equal_ignoring_case;
using ascii::to_lower;
bool is_ascii_alpha(int c) { return c != kEof && ascii::is_alpha(static_cast<char>(c)); }
bool is_ascii_digit(int c) { return c != kEof && ascii::is_digit(static_cast<char>(c)); }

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

bool is_single_dot_segment(std::string_view s) { return s == "." || equal_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equal_ignoring_case(s, ".%2e") || equal_ignoring_case(s, "%2e.") ||
           equal_ignoring_case(s, "%2e%2e");
}

}  // namespace

class Parser {
public:
    Parser(std::string_view input, const Url* base) : base_(base) {
        input_ = detail::clean_input(input, cleaned_);
    }

    Result<Url, ParseError> run() {
        for (;;) {
            int c = pointer_ < size() ? static_cast<unsigned char>(input_[pointer_]) : kEof;
            if (std::optional<ParseError> error = step(c)) return fail(*error);
            if (pointer_ >= size()) break;
            ++pointer_;
        }
        return std::move(url_);
    }

private:
    using Outcome = std::optional<ParseError>;
    static constexpr Outcome kContinue = std::nullopt;

    Outcome step(int c) {
        switch (state_) {
            case State::scheme_start: return scheme_start_state(c);
            case State::scheme: return scheme_state(c);
            case State::no_scheme: return no_scheme_state(c);
            case State::special_relative_or_authority: return special_relative_or_authority_state(c);
            case State::path_or_authority: return path_or_authority_state(c);
            case State::relative: return relative_state(c);
            case State::relative_slash: return relative_slash_state(c);
            case State::special_authority_slashes: return special_authority_slashes_state(c);
            case State::special_authority_ignore_slashes: return special_authority_ignore_slashes_state(c);
            case State::authority: return authority_state(c);
            case State::host: return host_state(c);
            case State::port: return port_state(c);
            case State::file: return file_state(c);
            case State::file_slash: return file_slash_state(c);
            case State::file_host: return file_host_state(c);
            case State::path_start: return path_start_state(c);
            case State::path: return path_state(c);
            case State::opaque_path: return opaque_path_state(c);
            case State::query: return query_state(c);
            case State::fragment: return fragment_state(c);
        }
        return kContinue;
    }

    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }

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
    bool ends_authority(int c) const { return c == kEof || is_slash(c) || c == '?' || c == '#'; }

    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = detail::is_special_scheme(url_.scheme_);
    }

    std::vector<std::string>& segments() { return std::get<std::vector<std::string>>(url_.path_); }
    const std::vector<std::string>& base_segments() const {
        return std::get<std::vector<std::string>>(base_->path_);
    }

    void shorten_path() {
        auto& path = segments();
        if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }

    void copy_base_authority() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    void start_query() {
        url_.query_.emplace();
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment_.emplace();
        state_ = State::fragment;
    }

    Outcome scheme_start_state(int c) {
        if (is_ascii_alpha(c)) {
            buffer_.push_back(to_lower(static_cast<char>(c)));
            state_ = State::scheme;
        } else {
            state_ = State::no_scheme;
            --pointer_;
        }
        return kContinue;
    }

    Outcome scheme_state(int c) {
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_.push_back(to_lower(static_cast<char>(c)));
            return kContinue;
        }
        if (c != ':') {
            // Not a scheme after all: read the whole input again as relative.
            buffer_.clear();
            state_ = State::no_scheme;
            pointer_ = -1;
            return kContinue;
        }
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme_ == "file") {
            state_ = State::file;
        } else if (special_ && base_ && base_->scheme_ == url_.scheme_) {
            state_ = State::special_relative_or_authority;
        } else if (special_) {
            state_ = State::special_authority_slashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::path_or_authority;
            ++pointer_;
        } else {
            url_.path_ = std::string();
            state_ = State::opaque_path;
        }
        return kContinue;
    }

    Outcome no_scheme_state(int c) {
        if (!base_ || (base_->has_opaque_path() && c != '#')) return ParseError::relative_url_without_base;
        if (base_->has_opaque_path()) {
            set_scheme(base_->scheme_);
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            start_fragment();
        } else if (base_->scheme_ != "file") {
            state_ = State::relative;
            --pointer_;
        } else {
            state_ = State::file;
            --pointer_;
        }
        return kContinue;
    }

    Outcome special_relative_or_authority_state(int c) {
        if (c == '/' && remaining_starts_with('/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            --pointer_;
        }
        return kContinue;
    }

    Outcome path_or_authority_state(int c) {
        if (c == '/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --pointer_;
        }
        return kContinue;
    }

    Outcome relative_state(int c) {
        set_scheme(base_->scheme_);
        if (is_slash(c)) {
            state_ = State::relative_slash;
            return kContinue;
        }
        copy_base_authority();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::path;
            --pointer_;
        }
        return kContinue;
    }

    Outcome relative_slash_state(int c) {
        if (is_slash(c)) {
            state_ = special_ ? State::special_authority_ignore_slashes : State::authority;
        } else {
            copy_base_authority();
            state_ = State::path;
            --pointer_;
        }
        return kContinue;
    }

    Outcome special_authority_slashes_state(int c) {
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with('/')) {
            ++pointer_;
        } else {
            --pointer_;
        }
        return kContinue;
    }

    Outcome special_authority_ignore_slashes_state(int c) {
        if (c != '/' && c != '\\') {
            state_ = State::authority;
            --pointer_;
        }
        return kContinue;
    }

    // Collects "user:password@"; when the authority ends, goes back to its
    // start to read the host.
    Outcome authority_state(int c) {
        if (c == '@') {
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (char b : buffer_) {
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
                detail::percent_encode_byte(static_cast<unsigned char>(b), EncodeSet::userinfo, target);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) return ParseError::empty_host;
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_ += take_run([&](int b) { return b == '@' || ends_authority(b); });
        }
        return kContinue;
    }

    Outcome host_state(int c) {
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return ParseError::empty_host;
            if (Outcome error = take_host()) return error;
            state_ = State::port;
        } else if (ends_authority(c)) {
            --pointer_;
            if (special_ && buffer_.empty()) return ParseError::empty_host;
            if (Outcome error = take_host()) return error;
            state_ = State::path_start;
        } else if (c == '[' || c == ']') {
            inside_brackets_ = c == '[';
            buffer_.push_back(static_cast<char>(c));
        } else {
            buffer_ += take_run([&](int b) { return b == ':' || b == '[' || b == ']' || ends_authority(b); });
        }
        return kContinue;
    }

    // Parses the buffer as the URL's host.
    Outcome take_host() {
        auto host = detail::parse_host(buffer_, !special_);
        if (!host) return host.error();
        url_.host_ = std::move(host.value());
        buffer_.clear();
        return kContinue;
    }

    Outcome port_state(int c) {
        if (is_ascii_digit(c)) {
            buffer_.push_back(static_cast<char>(c));
            return kContinue;
        }
        if (!ends_authority(c)) return ParseError::invalid_port_number;
        if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char digit : buffer_) {
                port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                if (port > 65535) return ParseError::invalid_port_number;
            }
            if (port == detail::default_port(url_.scheme_)) {
                url_.port_.reset();
            } else {
                url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
        }
        state_ = State::path_start;
        --pointer_;
        return kContinue;
    }

    Outcome file_state(int c) {
        set_scheme("file");
        url_.host_ = EmptyHost{};
        if (c == '/' || c == '\\') {
            state_ = State::file_slash;
            return kContinue;
        }
        if (!base_ || base_->scheme_ != "file") {
            state_ = State::path;
            --pointer_;
            return kContinue;
        }
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
                shorten_path();
            } else {
                segments().clear();
            }
            state_ = State::path;
            --pointer_;
        }
        return kContinue;
    }

    Outcome file_slash_state(int c) {
        if (c == '/' || c == '\\') {
            state_ = State::file_host;
            return kContinue;
        }
        if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            // A path relative to a drive stays on the base's drive.
            const auto& base_path = base_segments();
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_path.empty() &&
                is_normalized_windows_drive_letter(base_path[0])) {
                segments().push_back(base_path[0]);
            }
        }
        state_ = State::path;
        --pointer_;
        return kContinue;
    }

    Outcome file_host_state(int c) {
        if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
            buffer_.push_back(static_cast<char>(c));
            return kContinue;
        }
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
            // "file://C:/": the drive letter is the first path segment, not
            // a host; the buffer is kept for the path state.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host_ = EmptyHost{};
            state_ = State::path_start;
        } else {
            if (Outcome error = take_host()) return error;
            if (url_.host_ == Host(Domain{"localhost"})) url_.host_ = EmptyHost{};
            state_ = State::path_start;
        }
        return kContinue;
    }

    Outcome path_start_state(int c) {
        if (special_) {
            state_ = State::path;
            if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != kEof) {
            state_ = State::path;
            if (c != '/') --pointer_;
        }
        return kContinue;
    }

    Outcome path_state(int c) {
        auto ends_segment = [&](int b) { return b == kEof || is_slash(b) || b == '?' || b == '#'; };
        if (!ends_segment(c)) {
            detail::percent_encode(take_run(ends_segment), EncodeSet::path, buffer_);
            return kContinue;
        }
        auto& path = segments();
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!is_slash(c)) path.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
            if (!is_slash(c)) path.emplace_back();
        } else {
            if (url_.scheme_ == "file" && path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            path.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') start_query();
        if (c == '#') start_fragment();
        return kContinue;
    }

    Outcome opaque_path_state(int c) {
        auto& path = std::get<std::string>(url_.path_);
        if (c == '#') {
            start_fragment();
        } else if (c == '?') {
            start_query();
        } else if (c == ' ') {
            // A space just before the query or fragment is encoded so that
            // the serialised URL parses back to the same path.
            path += (remaining_starts_with('?') || remaining_starts_with('#')) ? "%20" : " ";
        } else if (c != kEof) {
            auto run = take_run([](int b) { return b == '#' || b == '?' || b == ' '; });
            detail::percent_encode(run, EncodeSet::c0_control, path);
        }
        return kContinue;
    }

    // With UTF-8 as the only encoding, each byte is encoded as it comes.
    Outcome query_state(int c) {
        if (c == '#') {
            start_fragment();
        } else if (c != kEof) {
            auto run = take_run([](int b) { return b == '#'; });
            detail::percent_encode(run, special_ ? EncodeSet::special_query : EncodeSet::query, *url_.query_);
        }
        return kContinue;
    }

    Outcome fragment_state(int c) {
        if (c != kEof) {
            detail::percent_encode(take_run([](int) { return false; }), EncodeSet::fragment, *url_.fragment_);
        }
        return kContinue;
    }

    std::string cleaned_;
    std::string_view input_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    std::string buffer_;
    std::ptrdiff_t pointer_ = 0;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

Result<Url, ParseError> parse(std::string_view input, const Url* base) { return Parser(input, base).run(); }

}  // namespace url
