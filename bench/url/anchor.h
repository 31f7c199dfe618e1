#pragma once
// The anchor parser the URL library is measured against (url-bench), behind
// the two calls the comparison needs, so that its header stays in one file.
#include <memory>
#include <string_view>

namespace anchor {

struct Base;
struct BaseDeleter {
    void operator()(Base* base) const;
};
using BasePtr = std::unique_ptr<Base, BaseDeleter>;

// A base URL for parse(); null when the text is not a URL.
BasePtr parse_base(std::string_view input);

// Parses input against base (or none) and drops the result.
bool parse(std::string_view input, const Base* base);

}  // namespace anchor
