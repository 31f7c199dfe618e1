// Origins: a tuple for the schemes that have one, the inner URL's origin for
// blob URLs of web pages, opaque for everything else.
#include <charconv>

#include "url/url.h"

namespace url {
namespace {

bool has_tuple_origin(std::string_view scheme) {
    return scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

}  // namespace

Origin Url::origin() const {
    if (scheme() == "blob") {
        auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return Origin::opaque();
    }
    if (has_tuple_origin(scheme()) && host_kind_ != detail::HostKind::none) {
        return Origin(std::string(scheme()), *host_record(), port_record());
    }
    return Origin::opaque();
}

std::string Origin::serialize() const {
    if (is_opaque()) return "null";
    std::string out = tuple_->scheme;
    out += "://";
    out += serialize_host(tuple_->host);
    if (tuple_->port) {
        char digits[8];
        auto result = std::to_chars(digits, digits + sizeof digits, *tuple_->port);
        out.push_back(':');
        out.append(digits, result.ptr);
    }
    return out;
}

}  // namespace url
