/*
 * Judges each bridge call from a page: the invoke key is checked first, then the command is looked
 * up in the access-control resolution for the document's class, and the only command dispatched is
 * the channel fetch, which answers with data taken from the channel store by the call's channel id
 * header. start makes the key and the settings once per runtime, and judge turns each call into
 * Dropped, Refused or Answered. look_up reads the resolution under a lock.
 */
#include "platform/bridge/runtime.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "glob.h"
#include "bridge/document_class.h"
#include "platform/system.h"
#include "base/ascii.h"

namespace platform {
namespace {

// Equal lengths are compared without an early exit, so the time taken does
// not tell a page how much of a guessed key was right.
bool keys_match(std::string_view received, std::string_view expected) {
    if (received.size() != expected.size()) return false;
    // Every byte difference is ORed in, so any mismatch at any position leaves a non-zero result.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference = difference | static_cast<unsigned char>(received[i] ^ expected[i]);
    return difference == 0;
}

bool context_matches(const ExecutionContext& context, bool local, std::string_view document_url) {
    if (std::holds_alternative<LocalContext>(context)) return local;
    // A local grant serves only local documents; a remote grant serves only remote ones whose URL
    // fits its pattern.
    return !local && glob_matches(std::get<RemoteContext>(context).url_pattern, document_url);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

// A channel id is a decimal number that fits in 32 bits, nothing else.
std::optional<ChannelId> channel_id(const std::map<std::string, std::string>& headers) {
    for (const auto& [name, value] : headers) {
        // Header names compare without regard to case, and the first matching header decides; any
        // later one is not looked at.
        if (!base::ascii::equal_ignoring_case(name, channel_id_header)) continue;
        ChannelId id = 0;
        const char* end = value.data() + value.size();
        auto [stop, error] = std::from_chars(value.data(), end, id);
        // The whole value must be digits: "42" gives 42, while "4x" stops early and "" is refused
        // outright.
        if (value.empty() || error != std::errc() || stop != end) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

// Printable ASCII stays; everything else, and the quote and backslash that
// would make the text ambiguous, is written as \xNN.
std::string escaped(std::string_view text, std::size_t limit) {
    std::string out;
    // The limit counts input bytes before escaping: with limit 16, a 20-byte key shows its first
    // 16 bytes and then an ellipsis.
    for (unsigned char c : text.substr(0, limit)) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[5];
            // Five bytes hold the four characters of "\x0A" and the terminating null.
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    if (text.size() > limit) out += "\u2026";
    return out;
}

}  // namespace

Result<std::string> make_invoke_key() {
    // 16 random bytes become 32 lowercase hex digits; if the system cannot supply them, no runtime
    // starts.
    unsigned char bytes[16];
    if (auto filled = system::random_bytes(bytes); !filled)
        return fail(filled.error().with_prefix("no invoke key: "));
    std::string key;
    for (unsigned char b : bytes) {
        constexpr char digits[] = "0123456789abcdef";
        // High nibble first, so byte 0x3c gives "3c".
        key += digits[b >> 4];
        key += digits[b & 0xf];
    }
    return key;
}

// Both page-supplied texts are cut, the command at 64 bytes and the key at 16, so the line stays
// bounded whatever the page sends.
std::string wrong_key_diagnostic(std::string_view command, std::string_view received_key) {
    return "bridge: dropped a call to \"" + escaped(command, 64) +
           "\" that carried a wrong invoke key (received \"" + escaped(received_key, 16) + "\")";
}

BridgeRuntime::BridgeRuntime(Resolution resolution, BridgeSettings settings)
    : settings_(std::move(settings)), resolution_(std::move(resolution)) {}

Result<std::unique_ptr<BridgeRuntime>> BridgeRuntime::start(const Context& context, AssetOrigin asset_origin) {
    auto key = make_invoke_key();
    if (!key) return fail(key.error());
    // Registered schemes start with the asset scheme alone; front_end_origin is set only when the
    // front end is served from a URL.
    BridgeSettings settings{std::move(key.value()), asset_origin, {asset_origin.scheme}};
    if (const auto* served_from = std::get_if<url::Url>(&context.manifest.build.front_end))
        settings.front_end_origin = served_from->origin();
    return std::make_unique<BridgeRuntime>(context.access_control.resolution, std::move(settings));
}

BridgeRuntime::Verdict BridgeRuntime::look_up(const BridgeCall& call, bool local) {
    std::lock_guard guard(resolution_lock_);
    // Starts as not permitted, carrying the resolution's check_application_commands flag for
    // judge.
    Verdict verdict{false, resolution_.check_application_commands};

    if (auto denied = resolution_.denied_commands.find(call.command);
        denied != resolution_.denied_commands.end()) {
        // A matching deny grant wins over every allow grant, and it is judged by context alone,
        // without the window or web view labels.
        for (const Grant& grant : denied->second)
            if (context_matches(grant.context, local, call.document_url)) return verdict;
    }
    if (auto allowed = resolution_.allowed_commands.find(call.command);
        allowed != resolution_.allowed_commands.end()) {
        verdict.permitted = std::any_of(
            allowed->second.begin(), allowed->second.end(), [&](const Grant& grant) {
                // An allow grant needs a matching context and either a web view label or a window
                // label that fits one of its patterns.
                return context_matches(grant.context, local, call.document_url) &&
                       (any_matches(grant.webview_patterns, call.webview_label) ||
                        any_matches(grant.window_patterns, call.window_label));
            });
    }
    return verdict;
}

BridgeOutcome BridgeRuntime::judge(const BridgeCall& call) {
    const bool local = classify_document(call.document_url, settings_.asset_origin, settings_.registered_schemes,
                                         settings_.front_end_origin) == DocumentClass::local;

    // A wrong key ends the call before the access control is consulted, and Dropped means the page
    // gets no reply at all.
    if (!keys_match(call.invoke_key, settings_.invoke_key))
        return Dropped{wrong_key_diagnostic(call.command, call.invoke_key)};

    const Verdict verdict = look_up(call, local);
    const CommandName name = split_command_name(call.command);

    // A local document's application command (no "plugin:" prefix) skips the access control unless
    // check_application_commands is set; area commands and every call from a remote document are
    // checked.
    const bool checked = name.is_area_command || !local || verdict.check_application_commands;
    // The channel fetch is let through even without a grant.
    if (checked && !verdict.permitted && call.command != channel_fetch_command)
        return Refused{"Command " + call.command + " not allowed by ACL"};

    // Dispatch. The platform's only command handler is the channel store's;
    // it defines no application commands.
    static const CommandName channel_fetch = split_command_name(channel_fetch_command);
    // Application commands are reported by their full name; an area command is reported by its
    // command part only, so "plugin:fs|read" gives "Command read not found".
    if (!name.is_area_command) return Refused{"Command " + call.command + " not found"};
    if (name.group != channel_fetch.group || name.command != channel_fetch.command)
        return Refused{"Command " + std::string(name.command) + " not found"};

    auto channel = channel_id(call.headers);
    // A missing, non-numeric or out-of-range channel id header refuses the fetch before the store
    // is asked.
    if (!channel) return Refused{"missing channel id header"};
    auto data = channels_.take(*channel);
    if (!data) return Refused{"data not found"};
    return Answered{std::move(*data)};
}

}  // namespace platform
