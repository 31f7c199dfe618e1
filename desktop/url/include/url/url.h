#pragma once
// URLs as the URL Standard defines them: the basic URL parser (with or
// without a base), the serialiser, the component accessors and origins.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/result.h"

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
Result<std::string, ParseError> domain_to_ascii(std::string_view domain);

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

class Url;
Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// A parsed URL record. Fields follow the Standard's URL record; the accessor
// methods return what the web's URL API getters return.
class Url {
public:
    // The record.
    const std::string& scheme() const { return scheme_; }
    const std::string& username_record() const { return username_; }
    const std::string& password_record() const { return password_; }
    const std::optional<Host>& host_record() const { return host_; }
    std::optional<std::uint16_t> port_record() const { return port_; }
    bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const;

    // The URL API getters.
    std::string href() const;
    std::string protocol() const;  // scheme + ":"
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;      // hostname[:port]
    std::string hostname() const;
    std::string port() const;
    std::string pathname() const;
    std::string search() const;    // "" or "?" + query (empty query gives "")
    std::string hash() const;      // "" or "#" + fragment (empty fragment gives "")

    Origin origin() const;

private:
    friend class Parser;
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<Host> host_;
    std::optional<std::uint16_t> port_;
    // A list of segments, or one opaque path text.
    std::variant<std::vector<std::string>, std::string> path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    // A blob URL's parsed inner URL origin is computed on demand from path_.
};

}  // namespace url
