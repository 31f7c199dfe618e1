/*
 * Exercises the bridge's judgement of calls coming from web pages. It covers classifying the
 * calling document as local or remote, splitting command names, the ACL check under an empty or
 * hand-built resolution, the channel fetch path, and a wrong invoke key. A judged call ends as
 * Refused with a text, Answered with a payload, or Dropped with a diagnostic line. No command
 * handlers are registered, so a call that passes the ACL ends in "not found". That is how these
 * tests tell a permitted call from one the ACL refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bridge/call.h"
#include "bridge/document_class.h"
#include "platform/bridge/runtime.h"

namespace platform {
namespace {

// The key the runtime is built with. Calls carry the same text so that they pass the key check.
const std::string key = "0123456789abcdef0123456789abcdef";
const std::string public_page = "https://orvanta.example/login";
// A registered scheme's name used as a subdomain of "localhost", which the runtime counts as a
// local document.
const std::string asset_page = "http://orvanta.localhost/index.html";

// A runtime as the shell has it: the empty resolution.
struct Bridge : ::testing::Test {
    // No grants and no application-command check, so only the built-in rules decide.
    BridgeRuntime runtime{Resolution{}, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};

    // Both the window and the web-view labels are "main", and the headers are passed on unchanged.
    BridgeOutcome call(std::string command, std::string document,
                       std::map<std::string, std::string> headers = {}) {
        return runtime.judge(
            BridgeCall{std::move(command), key, std::move(document), "main", "main", headers});
    }
};

// Any outcome that is not a refusal returns a text that no expected refusal equals, so the
// assertion fails with a readable value.
std::string refusal(const BridgeOutcome& outcome) {
    if (auto* refused = std::get_if<Refused>(&outcome)) return refused->text;
    return "<not refused>";
}

// ---- Local and remote documents ----

TEST(DocumentClass, TellsLocalFromRemote) {
    const std::vector<std::string> registered{"orvanta", "media"};
    struct Case {
        const char* url;
        DocumentClass expected;
    };
    // A document is local only when http or https names "<registered>.localhost", or when a
    // registered scheme names the host "localhost" exactly, in any letter case. Look-alike hosts,
    // other schemes, unparsable text and the empty string are all remote.
    const Case cases[] = {
        {"http://orvanta.localhost/", DocumentClass::local},
        {"https://orvanta.localhost/assets/index.js", DocumentClass::local},
        {"HTTPS://ORVANTA.LOCALHOST/index.html", DocumentClass::local},
        {"http://media.localhost/clip", DocumentClass::local},  // another registered scheme
        {"orvanta://localhost/", DocumentClass::local},         // the application base URL
        {"orvanta://localhost/login?x=1#top", DocumentClass::local},
        {"ftp://orvanta.localhost/", DocumentClass::remote},    // same host, other scheme
        {"ws://orvanta.localhost/", DocumentClass::remote},
        {"orvanta://localhost.evil/", DocumentClass::remote},
        {"orvanta://other/", DocumentClass::remote},
        {"https://orvanta.localhost.example.com/", DocumentClass::remote},
        {"http://unregistered.localhost/", DocumentClass::remote},
        {"https://localhost/", DocumentClass::remote},          // the default public origin
        {"https://example.com/", DocumentClass::remote},
        {"about:blank", DocumentClass::remote},
        {"not a url", DocumentClass::remote},
        {"", DocumentClass::remote},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_document(c.url, scheme_asset_origin("orvanta"), registered, url::Origin::opaque()),
                  c.expected)
            << c.url;
}

// A front end the manifest names by URL (a development server) is the
// application's own, on its origin only.
TEST(DocumentClass, AFrontEndServedFromAURLIsLocalOnItsOrigin) {
    Context context;
    context.manifest.build.front_end = url::parse("http://127.0.0.1:1420/app/").value();
    auto runtime = BridgeRuntime::start(context, scheme_asset_origin("orvanta"));
    ASSERT_TRUE(runtime);
    const struct {
        const char* url;
        DocumentClass expected;
    } cases[] = {
        {"http://127.0.0.1:1420/", DocumentClass::local},
        {"http://127.0.0.1:1420/elsewhere/page?x#y", DocumentClass::local},
        {"http://127.0.0.1:1421/app/", DocumentClass::remote},
        {"https://127.0.0.1:1420/app/", DocumentClass::remote},
        {"http://localhost:1420/app/", DocumentClass::remote},
        {"orvanta://localhost/", DocumentClass::local},
        {"data:text/html,x", DocumentClass::remote},
    };
    const BridgeSettings& settings = (*runtime)->settings();
    for (const auto& c : cases)
        EXPECT_EQ(classify_document(c.url, settings.asset_origin, settings.registered_schemes,
                                    settings.front_end_origin),
                  c.expected)
            << c.url;
    // Built in, there is no such origin: a data: document's opaque one is not it.
    Context built_in;
    built_in.manifest.build.front_end = std::filesystem::path("dist");
    auto folder_runtime = BridgeRuntime::start(built_in, scheme_asset_origin("orvanta"));
    ASSERT_TRUE(folder_runtime);
    // A folder front end leaves the origin opaque, and the data: case above shows that an opaque
    // origin matches no document.
    EXPECT_TRUE((*folder_runtime)->settings().front_end_origin.is_opaque());
}

// ---- Command names ----

TEST(CommandName, SplitsAreaAndApplicationCommands) {
    struct Case {
        const char* name;
        bool area;
        const char* group;
        const char* command;
    };
    // Only the case-sensitive "plugin:" prefix makes an area command. The group runs to the first
    // "|" and the command to the next "|"; anything after that is ignored. A missing "|" leaves
    // the command empty. Any other name is kept whole as the command.
    const Case cases[] = {
        {"plugin:window|start_dragging", true, "window", "start_dragging"},
        {"plugin:window|set_title|extra", true, "window", "set_title"},
        {"plugin:window|", true, "window", ""},
        {"plugin:window", true, "window", ""},
        {"plugin:", true, "", ""},
        {"plugin:|x", true, "", "x"},
        {"greet", false, "", "greet"},
        {"Plugin:window|x", false, "", "Plugin:window|x"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandName name = split_command_name(c.name);
        EXPECT_EQ(name.is_area_command, c.area);
        EXPECT_EQ(name.group, c.group);
        EXPECT_EQ(name.command, c.command);
    }
}

// ---- The judgement under the empty resolution ----

TEST_F(Bridge, RefusesEveryAreaCommandFromAnyDocument) {
    // Under the empty resolution, no document, local or remote, may run an area command. Unknown
    // groups and unknown commands get the same refusal, which repeats the full name.
    for (const std::string& page : {public_page, asset_page, std::string("https://localhost/")}) {
        for (const char* command : {"plugin:window|start_dragging", "plugin:window|toggle_maximize",
                                    "plugin:nosuch|thing", "plugin:window|nosuch", "plugin:",
                                    "plugin:__channel__|fetch|more"}) {
            EXPECT_EQ(refusal(call(command, page)),
                      "Command " + std::string(command) + " not allowed by ACL")
                << page << " " << command;
        }
    }
}

TEST_F(Bridge, ApplicationCommandsAreNotFoundLocallyAndNotAllowedRemotely) {
    // For application commands, local documents skip the check and reach dispatch, which has no
    // "greet" handler. Remote documents are refused by the ACL.
    EXPECT_EQ(refusal(call("greet", asset_page)), "Command greet not found");
    EXPECT_EQ(refusal(call("greet", "orvanta://localhost/index.html")), "Command greet not found");
    EXPECT_EQ(refusal(call("greet", public_page)), "Command greet not allowed by ACL");
    EXPECT_EQ(refusal(call("greet", "https://localhost/")), "Command greet not allowed by ACL");
}

TEST_F(Bridge, ApplicationCommandCheckCoversLocalDocumentsWhenSet) {
    Resolution resolution;
    // With the flag set, local documents are held to grants too, and with no grant "greet" is
    // refused.
    resolution.check_application_commands = true;
    BridgeRuntime checked{resolution, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};
    auto outcome = checked.judge(BridgeCall{"greet", key, asset_page, "main", "main", {}});
    EXPECT_EQ(refusal(outcome), "Command greet not allowed by ACL");
}

TEST_F(Bridge, ChannelFetchPassesTheCheckAndNeedsAValidChannelId) {
    struct Case {
        std::optional<std::string> id;
        const char* expected;
    };
    // The id must be plain decimal digits within 32 unsigned bits: 4294967295 passes and
    // 4294967296 overflows. Signs, spaces and trailing letters fail. A valid id with nothing
    // queued gives "data not found".
    const Case cases[] = {
        {std::nullopt, "missing channel id header"},
        {"", "missing channel id header"},
        {"abc", "missing channel id header"},
        {"4294967296", "missing channel id header"},
        {"-1", "missing channel id header"},
        {"+1", "missing channel id header"},
        {" 42", "missing channel id header"},
        {"42x", "missing channel id header"},
        {"42", "data not found"},
        {"4294967295", "data not found"},
    };
    // Remote and local documents get the same results, since this command passes the ACL check for
    // both.
    for (const std::string& page : {public_page, asset_page}) {
        for (const auto& c : cases) {
            std::map<std::string, std::string> headers;
            if (c.id) headers[std::string(channel_id_header)] = *c.id;
            EXPECT_EQ(refusal(call(std::string(channel_fetch_command), page, headers)), c.expected)
                << page << " id " << c.id.value_or("(absent)");
        }
    }
}

TEST_F(Bridge, ChannelFetchHandsOutQueuedDataOnce) {
    // Data queued under id 7. The first fetch answers with the payload and removes it, so the
    // second fetch finds nothing.
    runtime.channels().put(7, nlohmann::json{{"chunk", 1}});
    auto first = call(std::string(channel_fetch_command), public_page, {{"channel-id", "7"}});
    ASSERT_TRUE(std::holds_alternative<Answered>(first));
    EXPECT_EQ(std::get<Answered>(first).payload, (nlohmann::json{{"chunk", 1}}));
    EXPECT_EQ(refusal(call(std::string(channel_fetch_command), public_page, {{"Channel-Id", "7"}})),
              "data not found");
}

TEST_F(Bridge, AWrongKeyIsDroppedWithoutAnswer) {
    // Keys that differ in content or in length: one with a trailing extra character and one
    // missing its first character.
    const std::string wrong_keys[] = {"", "00000000000000000000000000000000", key + "0",
                                      key.substr(1)};
    for (const auto& wrong : wrong_keys) {
        auto outcome = runtime.judge(BridgeCall{std::string(channel_fetch_command), wrong,
                                                asset_page, "main", "main", {{"Channel-Id", "1"}}});
        // A wrong key drops the call instead of refusing it, so the page gets no answer at all.
        ASSERT_TRUE(std::holds_alternative<Dropped>(outcome)) << wrong;
        const std::string& line = std::get<Dropped>(outcome).diagnostic;
        EXPECT_NE(line.find("wrong invoke key"), std::string::npos) << line;
        // The diagnostic must never echo the real key and must stay on one line.
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(WrongKeyDiagnostic, EscapesAndShortensWhatWasReceived) {
    // 12 bytes of control, quote, backslash and non-ASCII characters, followed by 100 'z'.
    const std::string received = std::string("ab\x01\n\x1b[31m\"\\\xff") + std::string(100, 'z');
    const std::string line = wrong_key_diagnostic("plugin:x|y\n", received);
    // Trace: bytes outside printable ASCII, the double quote and the backslash each become \x
    // followed by two uppercase hex digits. The received text is cut to its first 16 bytes, the 12
    // above plus four 'z', and an ellipsis marks the cut. The command name is escaped the same
    // way.
    EXPECT_EQ(line,
              "bridge: dropped a call to \"plugin:x|y\\x0A\" that carried a wrong invoke key "
              "(received \"ab\\x01\\x0A\\x1B[31m\\x22\\x5C\\xFFzzzz\u2026\")");
    EXPECT_EQ(line.find(received), std::string::npos);

    // A short received text is kept whole, with no ellipsis.
    EXPECT_EQ(wrong_key_diagnostic("c", "short"),
              "bridge: dropped a call to \"c\" that carried a wrong invoke key (received \"short\")");
}

// ---- Grants really decide ----

TEST(Resolution, AGrantPermitsOnlyWhereItsContextAndLabelsMatch) {
    Resolution resolution;
    resolution.allowed_commands["plugin:window|start_dragging"] = {
        Grant{RemoteContext{"https://orvanta.example/*"}, {"main"}, {}, std::nullopt}};
    resolution.allowed_commands["greet"] = {Grant{LocalContext{}, {}, {"view-?"}, std::nullopt}};
    BridgeRuntime runtime{resolution, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};

    auto judge = [&](std::string command, std::string page, std::string window,
                     std::string webview) {
        return refusal(runtime.judge(BridgeCall{command, key, page, window, webview, {}}));
    };

    // Permitted: the check passes and dispatch finds no window handler.
    EXPECT_EQ(judge("plugin:window|start_dragging", public_page, "main", "x"),
              "Command start_dragging not found");
    // Wrong window, wrong origin, or a local document: refused.
    EXPECT_EQ(judge("plugin:window|start_dragging", public_page, "other", "x"),
              "Command plugin:window|start_dragging not allowed by ACL");
    EXPECT_EQ(judge("plugin:window|start_dragging", "https://elsewhere.example/", "main", "x"),
              "Command plugin:window|start_dragging not allowed by ACL");
    // The remote grant does not cover a local document.
    EXPECT_EQ(judge("plugin:window|start_dragging", asset_page, "main", "x"),
              "Command plugin:window|start_dragging not allowed by ACL");
    // A local grant by web-view label.
    resolution.check_application_commands = true;
    // A second runtime is built so that the flag takes part in its judgement.
    BridgeRuntime checked{resolution, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};
    // "view-?" matches "view-1" but not "view-12", so "?" matches exactly one character. The
    // grant's empty window list does not block a match on the web-view label.
    EXPECT_EQ(refusal(checked.judge(BridgeCall{"greet", key, asset_page, "w", "view-1", {}})),
              "Command greet not found");
    EXPECT_EQ(refusal(checked.judge(BridgeCall{"greet", key, asset_page, "w", "view-12", {}})),
              "Command greet not allowed by ACL");
    // A local grant does not cover a remote document.
    EXPECT_EQ(refusal(checked.judge(BridgeCall{"greet", key, public_page, "w", "view-1", {}})),
              "Command greet not allowed by ACL");
}

TEST(Resolution, ADenialInTheDocumentsContextWinsOverAGrant) {
    Resolution resolution;
    // A grant that matches any URL, any window and any web view.
    const Grant everywhere{RemoteContext{"*"}, {"*"}, {"*"}, std::nullopt};
    resolution.allowed_commands["plugin:window|minimize"] = {everywhere};
    // The denial lists no labels, yet it still applies to matching documents and outranks the
    // grant.
    resolution.denied_commands["plugin:window|minimize"] = {
        Grant{RemoteContext{"https://blocked.example/*"}, {}, {}, std::nullopt}};
    BridgeRuntime runtime{resolution, BridgeSettings{key, scheme_asset_origin("orvanta"), {"orvanta"}}};

    auto judge = [&](std::string page) {
        return refusal(runtime.judge(BridgeCall{"plugin:window|minimize", key, page, "main", "main", {}}));
    };
    EXPECT_EQ(judge("https://blocked.example/page"),
              "Command plugin:window|minimize not allowed by ACL");
    // Outside the denied pattern the grant holds, and dispatch reports not found.
    EXPECT_EQ(judge("https://fine.example/page"), "Command minimize not found");
}

TEST(InvokeKey, Is128RandomBitsInHex) {
    auto first = make_invoke_key();
    auto second = make_invoke_key();
    // Each draw may fail, and both must succeed here.
    ASSERT_TRUE(first && second);
    // 32 lowercase hex digits at 4 bits each make 128 bits. Two draws that differ serve as the
    // check for randomness.
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace platform
