#pragma once
// URLs as the URL Standard defines them: the basic URL parser (with or
// without a base), the serialiser, the component accessors and origins.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace url {

// Why a text is not a URL. The Standard knows many validation errors; every
// one that makes parsing fail is reported as the nearest of these kinds.
enum class ParseError {
    relative_url_without_base,
    empty_host,
    invalid_port_number,
    invalid_ipv4_address,
    invalid_ipv6_address,
    invalid_domain_character,
    invalid_international_domain_name,
};

// The fixed text of each kind, e.g. "relative URL without a base".
std::string_view describe(ParseError error);

using IPv4Address = std::uint32_t;
using IPv6Address = std::array<std::uint16_t, 8>;

// A host in parsed form: a domain (ASCII, lower case, after IDNA), an IPv4 or
// IPv6 address, an opaque host (non-special schemes) or the empty host.
struct Domain {
    std::string ascii;
    bool operator==(const Domain&) const = default;
};
struct OpaqueHost {
    std::string text;
    bool operator==(const OpaqueHost&) const = default;
};
struct EmptyHost {
    bool operator==(const EmptyHost&) const = default;
};
using Host = std::variant<Domain, IPv4Address, IPv6Address, OpaqueHost, EmptyHost>;

// The host serialiser: IPv6 in brackets with the longest run of zeros compressed.
std::string serialize_host(const Host& host);

// Domain to ASCII with the Standard's UTS #46 flags (beStrict false).
base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain);

// An origin: either a tuple (scheme, host, port) or opaque. An opaque origin
// is equal to nothing, itself included.
class Origin {
public:
    static Origin opaque() { return Origin(); }
    Origin(std::string scheme, Host host, std::optional<std::uint16_t> port)
        : tuple_(Tuple{std::move(scheme), std::move(host), port}) {}

    bool is_opaque() const { return !tuple_.has_value(); }
    const std::string& scheme() const { return tuple_->scheme; }
    const Host& host() const { return tuple_->host; }
    // Absent when the URL named no port or the scheme's default one.
    std::optional<std::uint16_t> port() const { return tuple_->port; }

    // "https://example.com:8443", or "null" when opaque.
    std::string serialize() const;

    friend bool operator==(const Origin& a, const Origin& b) {
        return a.tuple_ && b.tuple_ && a.tuple_->scheme == b.tuple_->scheme &&
               a.tuple_->host == b.tuple_->host && a.tuple_->port == b.tuple_->port;
    }

private:
    Origin() = default;
    struct Tuple {
        std::string scheme;
        Host host;
        std::optional<std::uint16_t> port;
    };
    std::optional<Tuple> tuple_;
};

namespace detail {
// What the host part of a URL's serialisation holds.
enum class HostKind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };
}  // namespace detail

class Url;
base::Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// A parsed URL record, kept as its serialisation (href) with the offsets of
// its components: parsing writes each component once, in place, and every
// getter is a view into that one string. The accessor methods return what
// the web's URL API getters return; views live as long as the URL.
//
//   scheme ":" ["//" [username [":" password] "@"] host [":" port]] path ["?" query] ["#" fragment]
class Url {
public:
    // The record.
    std::string_view scheme() const { return view(0, scheme_end_); }
    std::string_view username_record() const { return username(); }
    std::string_view password_record() const { return password(); }
    std::optional<Host> host_record() const;
    std::optional<std::uint16_t> port_record() const {
        return port_ < 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(port_));
    }
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;
    bool is_special() const;

    // The URL API getters.
    const std::string& href() const { return href_; }
    std::string_view protocol() const { return view(0, scheme_end_ + 1); }  // scheme + ":"
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;      // hostname[:port]
    std::string_view hostname() const { return view(host_start_, host_end_); }
    std::string_view port() const;
    std::string_view pathname() const { return view(path_start_, path_end()); }
    std::string_view search() const;    // "" or "?" + query (empty query gives "")
    std::string_view hash() const;      // "" or "#" + fragment (empty fragment gives "")

    Origin origin() const;

private:
    friend class Parser;
    static constexpr std::uint32_t absent = UINT32_MAX;

    std::string_view view(std::uint32_t from, std::uint32_t to) const {
        return from >= href_.size() ? std::string_view() : std::string_view(href_).substr(from, to - from);
    }
    std::uint32_t path_end() const {
        return query_start_ != absent ? query_start_ : fragment_start_ != absent ? fragment_start_ : size();
    }
    std::uint32_t query_end() const { return fragment_start_ != absent ? fragment_start_ : size(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(href_.size()); }

    std::string href_;
    // Offsets into href_. Without a host, username_end_ to host_end_ all
    // equal scheme_end_ + 1. A path that starts with "//" without a host is
    // preceded by "/.", which is not part of it.
    std::uint32_t scheme_end_ = 0;    // the ":" after the scheme
    std::uint32_t username_end_ = 0;  // the username starts after "//"
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = absent;     // the "?"
    std::uint32_t fragment_start_ = absent;  // the "#"
    std::int32_t port_ = -1;                   // -1: none, or the scheme's default
    detail::HostKind host_kind_ = detail::HostKind::none;
    bool opaque_path_ = false;
};

}  // namespace url
