// The URL serialiser, the host serialiser and the URL API getters.
#include <charconv>

#include "scheme.h"
#include "url/url.h"

namespace url {
namespace {

void append_number(std::string& out, unsigned value, int base = 10) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    out.append(digits, result.ptr);
}

void append_ipv4(std::string& out, IPv4Address address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        append_number(out, (address >> shift) & 0xFF);
        if (shift > 0) out.push_back('.');
    }
}

// The first longest run of two or more zero pieces is written as "::".
void append_ipv6(std::string& out, const IPv6Address& address) {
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
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        append_number(out, address[i], 16);
        if (i + 1 < address.size()) out.push_back(':');
    }
    out.push_back(']');
}

void append_host(std::string& out, const Host& host) {
    if (const auto* domain = std::get_if<Domain>(&host)) {
        out += domain->ascii;
    } else if (const auto* ipv4 = std::get_if<IPv4Address>(&host)) {
        append_ipv4(out, *ipv4);
    } else if (const auto* ipv6 = std::get_if<IPv6Address>(&host)) {
        append_ipv6(out, *ipv6);
    } else if (const auto* opaque = std::get_if<OpaqueHost>(&host)) {
        out += opaque->text;
    }
}

}  // namespace

std::string serialize_host(const Host& host) {
    std::string out;
    append_host(out, host);
    return out;
}

bool Url::is_special() const { return detail::is_special_scheme(scheme_); }

std::string Url::href() const {
    const auto* segments = std::get_if<std::vector<std::string>>(&path_);
    std::size_t estimate = scheme_.size() + username_.size() + password_.size() + 48 +
                           (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0);
    if (segments) {
        for (const auto& segment : *segments) estimate += segment.size() + 1;
    } else {
        estimate += std::get<std::string>(path_).size();
    }

    std::string out;
    out.reserve(estimate);
    out += scheme_;
    out.push_back(':');
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out.push_back(':');
                out += password_;
            }
            out.push_back('@');
        }
        append_host(out, *host_);
        if (port_) {
            out.push_back(':');
            append_number(out, *port_);
        }
    } else if (segments && segments->size() > 1 && segments->front().empty()) {
        // Without "/." a path starting with "//" would read back as a host.
        out += "/.";
    }
    if (segments) {
        for (const auto& segment : *segments) {
            out.push_back('/');
            out += segment;
        }
    } else {
        out += std::get<std::string>(path_);
    }
    if (query_) {
        out.push_back('?');
        out += *query_;
    }
    if (fragment_) {
        out.push_back('#');
        out += *fragment_;
    }
    return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
    if (!host_) return {};
    std::string out;
    append_host(out, *host_);
    if (port_) {
        out.push_back(':');
        append_number(out, *port_);
    }
    return out;
}

std::string Url::hostname() const { return host_ ? serialize_host(*host_) : std::string(); }

std::string Url::port() const {
    std::string out;
    if (port_) append_number(out, *port_);
    return out;
}

std::string Url::pathname() const {
    if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;
    std::string out;
    for (const auto& segment : std::get<std::vector<std::string>>(path_)) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    if (!query_ || query_->empty()) return {};
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty()) return {};
    return "#" + *fragment_;
}

}  // namespace url
