// Parses arbitrary bytes with and without a base. Besides the sanitizers'
// checks, a URL that parses must serialise to printable ASCII, and its href must parse
// again to the same href and the same origin.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view input, const std::string& href) {
    std::fprintf(stderr, "%s\n  input: %.*s\n  href:  %s\n", what, static_cast<int>(input.size()), input.data(),
                 href.c_str());
    std::abort();
}

void check(std::string_view input, const url::Url* base) {
    auto parsed = url::parse(input, base);
    if (!parsed) {
        if (url::describe(parsed.error()).empty()) broken("failure without a text", input, "");
        return;
    }
    const std::string href = parsed->href();
    for (char c : href) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            broken("href holds a byte that should have been encoded", input, href);
        }
    }
    auto again = url::parse(href);
    if (!again) broken("href does not parse", input, href);
    if (again->href() != href) broken("href changes when parsed again", input, href);
    if (again->origin().serialize() != parsed->origin().serialize()) broken("origin changes", input, href);
    // Every getter must work on whatever parsed.
    (void)(parsed->protocol().size() + parsed->host().size() + parsed->pathname().size() +
           parsed->search().size() + parsed->hash().size() + parsed->port().size());
}

const url::Url& fixed_base() {
    static const url::Url base = url::parse("https://user:pw@example.com:8443/a/b/c?q=1#f").value();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input, nullptr);
    check(input, &fixed_base());
    return 0;
}
