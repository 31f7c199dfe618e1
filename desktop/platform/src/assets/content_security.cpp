/*
 * Builds the Content-Security-Policy header for a served page. The policy comes either as text,
 * which is parsed into directives by name, or as directives already. For script-src and style-src,
 * unless the policy change switch covers that directive, each nonce placeholder in the page is
 * replaced by a fresh number. That directive then gains 'self', one nonce source per placeholder
 * and the digests of its kind. The directives are written back out as a single header.
 */
#include "platform/assets/content_security.h"

#include <algorithm>
#include <vector>

#include "platform/system.h"

namespace platform {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blank = " \t\n\f\r";
    std::size_t start = text.find_first_not_of(blank);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(blank) - start + 1);
}

// Replaces each placeholder with a fresh nonce and adds the nonces and the
// digests of `kind` to `directive`.
Status add_sources(std::string& page, PolicyDirectives& policy, std::string_view directive,
                   std::string_view placeholder, DigestKind kind,
                   std::span<const CspDigest> digests, const NonceSource& nonce) {
    std::vector<std::string> nonces;
    std::string rewritten;
    std::size_t from = 0;
    // Every occurrence gets its own nonce. The page is copied piecewise into rewritten and swapped
    // in only when a placeholder was found.
    for (std::size_t at; (at = page.find(placeholder, from)) != std::string::npos;) {
        std::optional<std::uint64_t> number = nonce();
        // A failed draw leaves the page as it was, because the rewrite has not yet been swapped
        // in.
        if (!number) return fail("failed to draw a content-security nonce");
        nonces.push_back(std::to_string(*number));
        rewritten.append(page, from, at - from);
        rewritten += nonces.back();
        from = at + placeholder.size();
    }
    if (!nonces.empty()) {
        rewritten.append(page, from);
        page = std::move(rewritten);
    }

    bool any_digest = std::any_of(digests.begin(), digests.end(),
                                  [&](const CspDigest& d) { return d.kind == kind; });
    // A directive with neither nonces nor digests of this kind is left as it is and is not
    // created.
    if (nonces.empty() && !any_digest) return Done{};

    // Indexing creates the directive when the policy lacks it; 'self' is added only if it is not
    // already there.
    std::vector<std::string>& sources = policy[std::string(directive)];
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.push_back("'self'");
    for (const std::string& number : nonces) sources.push_back("'nonce-" + number + "'");
    for (const CspDigest& digest : digests)
        if (digest.kind == kind) sources.emplace_back(digest.source);
    return Done{};
}

}  // namespace

std::optional<std::uint64_t> random_nonce() {
    unsigned char bytes[sizeof(std::uint64_t)];
    if (!system::random_bytes(bytes)) return std::nullopt;
    std::uint64_t number = 0;
    // The eight bytes become one number, first byte highest, and the nonce is written in decimal.
    for (unsigned char b : bytes) number = number << 8 | b;
    return number;
}

PolicyDirectives parse_policy(std::string_view text) {
    PolicyDirectives policy;
    while (!text.empty()) {
        std::size_t end = text.find(';');
        std::string_view directive = trim(text.substr(0, end));
        // Directives split on ';' and words on single spaces: "default-src 'self'; img-src *"
        // gives default-src with 'self' and img-src with *.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (directive.empty()) continue;

        std::vector<std::string> words;
        for (std::size_t start = 0;;) {
            std::size_t space = directive.find(' ', start);
            words.emplace_back(directive.substr(start, space - start));
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
        std::string name = std::move(words.front());
        words.erase(words.begin());
        // A repeated directive is ignored, as browsers do.
        policy.emplace(std::move(name), std::move(words));
    }
    return policy;
}

std::string policy_header(const PolicyDirectives& policy) {
    std::string header;
    // Written as "name source source; name source", in the directives' iteration order.
    for (const auto& [name, sources] : policy) {
        if (!header.empty()) header += "; ";
        header += name;
        for (const std::string& source : sources) {
            header += ' ';
            header += source;
        }
    }
    return header;
}

Result<std::string> apply_content_security_policy(std::string& page,
                                                  const ContentSecurityPolicy& policy,
                                                  std::span<const CspDigest> digests,
                                                  const PolicyChangeSwitch& change_switch,
                                                  const NonceSource& nonce) {
    // The directives are a copy, so the manifest's policy is not changed; only the page and this
    // copy are.
    PolicyDirectives directives = std::holds_alternative<std::string>(policy)
                                      ? parse_policy(std::get<std::string>(policy))
                                      : std::get<PolicyDirectives>(policy);
    struct Kind {
        std::string_view directive;
        std::string_view placeholder;
        DigestKind kind;
    };
    for (Kind k : {Kind{"script-src", script_nonce_placeholder, DigestKind::script},
                   Kind{"style-src", style_nonce_placeholder, DigestKind::style}}) {
        // A covered directive gets no nonces or digests, and its placeholders stay in the page as
        // they were.
        if (change_switch.covers_directive(k.directive)) continue;
        Status added = add_sources(page, directives, k.directive, k.placeholder, k.kind, digests, nonce);
        if (!added) return fail(added.error());
    }
    return policy_header(directives);
}

}  // namespace platform
