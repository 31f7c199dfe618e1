// The host serialiser and the URL API getters, which are views into the
// URL's serialisation.
#include <charconv>

#include "host.h"
#include "ipv4.h"
#include "ipv6.h"
#include "scheme.h"
#include "url/url.h"

namespace url {
namespace detail {
namespace {

// std::to_chars writes no sign or leading zero and uses lower-case hex digits; result.ptr marks
// where the digits end.
void append_number(std::string& out, unsigned value, int base = 10) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    out.append(digits, result.ptr);
}

}  // namespace

void append_ipv4(std::string& out, IPv4Address address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        append_number(out, (address >> shift) & 0xFF);
        if (shift > 0) out.push_back('.');
    }
}

// The first longest run of two or more zero pieces is written as "::".
void append_ipv6(std::string& out, const IPv6Address& address) {
    // compress stays at size() when no run qualifies, an index the output loop never reaches;
    // longest starting at 1 keeps a lone zero piece uncompressed, and the strict > keeps the first
    // of equally long runs.
    std::size_t compress = address.size();
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t run = 0;
        while (i + run < address.size() && address[i + run] == 0) ++run;
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += run > 0 ? run : 1;
    }
    out.push_back('[');
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i == compress) {
            // At index 0 both colons come from here; elsewhere the previous piece already wrote
            // one. Pieces 1,0,0,2,0,0,0,3 give compress 4 and longest 3, so "[1:0:0:2::3]".
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        append_number(out, address[i], 16);
        if (i + 1 < address.size()) out.push_back(':');
    }
    out.push_back(']');
}

}  // namespace detail

std::string serialize_host(const Host& host) {
    std::string out;
    if (const auto* domain = std::get_if<Domain>(&host)) {
        out = domain->ascii;
    } else if (const auto* ipv4 = std::get_if<IPv4Address>(&host)) {
        detail::append_ipv4(out, *ipv4);
    } else if (const auto* ipv6 = std::get_if<IPv6Address>(&host)) {
        detail::append_ipv6(out, *ipv6);
    } else if (const auto* opaque = std::get_if<OpaqueHost>(&host)) {
        out = opaque->text;
    }
    // An EmptyHost matches no branch and gives the empty string.
    return out;
}

bool Url::is_special() const { return detail::is_special_scheme(scheme()); }

// The host in parsed form, read back from its serialisation: only asked for
// where a caller compares hosts, so parsing does not keep it.
std::optional<Host> Url::host_record() const {
    using detail::HostKind;
    // The .value() calls rely on the serialisation re-parsing as the kind host_kind_ records; IPv6
    // text loses its brackets first.
    const std::string_view text = hostname();
    switch (host_kind_) {
        case HostKind::none: return std::nullopt;
        case HostKind::domain: return Host(Domain{std::string(text)});
        case HostKind::ipv4: return Host(detail::parse_ipv4(text).value());
        case HostKind::ipv6: return Host(detail::parse_ipv6(text.substr(1, text.size() - 2)).value());
        case HostKind::opaque: return Host(OpaqueHost{std::string(text)});
        case HostKind::empty: return Host(EmptyHost{});
    }
    return std::nullopt;
}

std::optional<std::string_view> Url::query() const {
    // query_start_ is the delimiter's index, so +1 leaves it out; an empty query gives an empty
    // view, not std::nullopt.
    if (query_start_ == absent) return std::nullopt;
    return view(query_start_ + 1, query_end());
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == absent) return std::nullopt;
    return view(fragment_start_ + 1, size());
}

std::string_view Url::username() const {
    if (host_kind_ == detail::HostKind::none) return {};
    return view(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const {
    // There are no credentials when the username ends at the host; otherwise a password runs from
    // after the ':' to just before host_start_.
    if (username_end_ == host_start_ || href_[username_end_] != ':') return {};
    return view(username_end_ + 1, host_start_ - 1);
}

std::string_view Url::host() const {
    if (host_kind_ == detail::HostKind::none) return {};
    return view(host_start_, path_start_);
}

std::string_view Url::port() const {
    // A negative port_ means none; the digits follow the character at host_end_.
    if (port_ < 0) return {};
    return view(host_end_ + 1, path_start_);
}

std::string_view Url::search() const {
    // Unlike query(), a lone '?' also gives an empty string; otherwise the '?' is included.
    if (query_start_ == absent || query_end() == query_start_ + 1) return {};
    return view(query_start_, query_end());
}

std::string_view Url::hash() const {
    if (fragment_start_ == absent || size() == fragment_start_ + 1) return {};
    return view(fragment_start_, size());
}

}  // namespace url
