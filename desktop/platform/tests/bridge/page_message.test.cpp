/*
 * Tests answer_page_message against a table of raw message texts. Each case builds a fresh
 * BridgeRuntime that grants only "greet", and only to pages under the trusted site, and puts a
 * queued value in channel 42. It then checks that the outcome is either a Dropped with the
 * expected diagnostic or a BridgeReply whose ok flag and value match. The cases follow the order
 * the code judges a message in: form and invoke key first, then the caller's document URL against
 * the grant, then how header values are read for the channel fetch command.
 */
#include "bridge/page_message.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

const std::string key = "0123456789abcdef0123456789abcdef";
const std::string trusted_page = "https://trusted.example/app";
const std::string other_page = "https://other.example/app";

// "greet" is granted to the trusted site's pages only; the platform has no
// handler for it, so a permitted call is refused as not found and any other
// as not allowed. Channel 42 holds data for the page.
Resolution greet_for_trusted_site() {
    Resolution resolution;
    resolution.allowed_commands["greet"] = {
        Grant{RemoteContext{"https://trusted.example/*"}, {"main"}, {"main"}, std::nullopt}};
    return resolution;
}

// Builds {"command":…,"key":key,"headers":headers,"payload":{}…}. extra is pasted after the
// payload, before the closing brace, so it must begin with a comma. For example, message("greet")
// gives {"command":"greet","key":"<key>","headers":{},"payload":{}}.
std::string message(const std::string& command, const std::string& headers = "{}",
                    const std::string& extra = "") {
    return R"({"command":")" + command + R"(","key":")" + key + R"(","headers":)" + headers +
           R"(,"payload":{})" + extra + "}";
}

// Only the headers vary, so these cases test nothing but how the channel id header is read.
std::string channel_fetch(const std::string& headers) {
    return message(std::string(channel_fetch_command), headers);
}

// For dropped, text is compared with Dropped::diagnostic. Both answer and rejection expect a
// BridgeReply; ok is true only for answer, and text is compared with the reply's value.
struct Expected {
    enum { answer, rejection, dropped } kind;
    std::string text;  // the reply's value, or the diagnostic
};

TEST(PageMessage, IsJudgedAsTheEngineReportsItAndSettledAsTheOutcomeSays) {
    struct Case {
        const char* what;
        std::string document_url;
        std::string message;
        Expected expected;
    };
    // The diagnostic expected for it echoes both the command and the forged key.
    const std::string wrong_key_message =
        R"({"command":"greet","key":"forged","headers":{},"payload":{}})";
    const Case cases[] = {
        // Messages that are not the script's own form carry no key.
        {"not JSON", trusted_page, "greet", {Expected::dropped, wrong_key_diagnostic("", "")}},
        {"an array", trusted_page, R"(["greet"])", {Expected::dropped, wrong_key_diagnostic("", "")}},
        {"a text", trusted_page, R"("greet")", {Expected::dropped, wrong_key_diagnostic("", "")}},
        {"null", trusted_page, "null", {Expected::dropped, wrong_key_diagnostic("", "")}},
        {"empty", trusted_page, "", {Expected::dropped, wrong_key_diagnostic("", "")}},
        {"a key that is not a text", trusted_page,
         R"({"command":"greet","key":12,"headers":{},"payload":{}})",
         {Expected::dropped, wrong_key_diagnostic("greet", "")}},

        // The invoke key decides before anything else.
        {"a wrong key", trusted_page, wrong_key_message, {Expected::dropped, wrong_key_diagnostic("greet", "forged")}},
        {"no key", trusted_page, R"({"command":"greet","headers":{},"payload":{}})",
         {Expected::dropped, wrong_key_diagnostic("greet", "")}},
        {"the key with a trailing space", trusted_page,
         R"({"command":"greet","key":")" + key + R"( ","headers":{},"payload":{}})",
         {Expected::dropped, wrong_key_diagnostic("greet", key + " ")}},

        // The document URL is the engine's, whatever the message says.
        {"a granted page", trusted_page, message("greet"), {Expected::rejection, "Command greet not found"}},
        {"another page", other_page, message("greet"), {Expected::rejection, "Command greet not allowed by ACL"}},
        {"another page claiming the granted one", other_page,
         message("greet", "{}",
                 R"(,"url":")" + trusted_page + R"(","document_url":")" + trusted_page + R"(","documentUrl":")" +
                     trusted_page + R"(","origin":"https://trusted.example","location":")" + trusted_page + R"(")"),
         {Expected::rejection, "Command greet not allowed by ACL"}},

        // Header values: texts, and numbers and flags in their written form.
        {"a text channel id", other_page, channel_fetch(R"({"Channel-Id":"42"})"), {Expected::answer, R"({"queued":true})"}},
        {"a number channel id", other_page, channel_fetch(R"({"Channel-Id":42})"), {Expected::answer, R"({"queued":true})"}},
        {"a number in another case", other_page, channel_fetch(R"({"channel-id":42})"),
         {Expected::answer, R"({"queued":true})"}},
        {"no channel id", other_page, channel_fetch("{}"), {Expected::rejection, "missing channel id header"}},
        {"a channel id with nothing queued", other_page, channel_fetch(R"({"Channel-Id":7})"),
         {Expected::rejection, "data not found"}},
        {"a fractional channel id", other_page, channel_fetch(R"({"Channel-Id":42.5})"),
         {Expected::rejection, "missing channel id header"}},
        // Of two spellings the first by name counts: "CHANNEL-ID" comes before
        // "channel-id", so what it holds shows whether it was kept.
        {"a flag is kept", other_page, channel_fetch(R"({"CHANNEL-ID":true,"channel-id":"42"})"),
         {Expected::rejection, "missing channel id header"}},
        {"a false flag is kept", other_page, channel_fetch(R"({"CHANNEL-ID":false,"channel-id":"42"})"),
         {Expected::rejection, "missing channel id header"}},
        {"a number is kept", other_page, channel_fetch(R"({"CHANNEL-ID":7,"channel-id":"42"})"),
         {Expected::rejection, "data not found"}},
        {"null is left out", other_page, channel_fetch(R"({"CHANNEL-ID":null,"channel-id":"42"})"),
         {Expected::answer, R"({"queued":true})"}},
        {"an array is left out", other_page, channel_fetch(R"({"CHANNEL-ID":[7],"channel-id":"42"})"),
         {Expected::answer, R"({"queued":true})"}},
        {"an object is left out", other_page, channel_fetch(R"({"CHANNEL-ID":{"id":7},"channel-id":"42"})"),
         {Expected::answer, R"({"queued":true})"}},
        {"headers that are not an object", other_page, channel_fetch(R"([["Channel-Id","42"]])"),
         {Expected::rejection, "missing channel id header"}},
    };
    // A new runtime per case, so nothing one message does can carry over into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeRuntime runtime(greet_for_trusted_site(),
                              BridgeSettings{key, scheme_asset_origin("app"), {"app"}});
        // Filled before each message: Channel-Id 42 finds {"queued":true}, while 7 finds nothing
        // and gives "data not found".
        runtime.channels().put(42, nlohmann::json{{"queued", true}});
        // The document URL comes from the case, not from the message, which is how a page's own
        // URL claims are shown to have no effect.
        auto outcome = answer_page_message(runtime, {c.document_url, "main", "main"}, c.message);

        if (c.expected.kind == Expected::dropped) {
            auto* dropped = std::get_if<Dropped>(&outcome);
            // An ASSERT here returns from the test, so a case of the wrong kind stops every case
            // after it.
            ASSERT_NE(dropped, nullptr);
            EXPECT_EQ(dropped->diagnostic, c.expected.text);
            continue;
        }
        auto* reply = std::get_if<BridgeReply>(&outcome);
        ASSERT_NE(reply, nullptr);
        // ok alone tells an answer from a rejection; the value holds either the reply's JSON text
        // or the refusal message.
        EXPECT_EQ(reply->ok, c.expected.kind == Expected::answer);
        EXPECT_EQ(reply->value, c.expected.text);
    }
}

}  // namespace
}  // namespace platform
