/*
 * Checks the text bridge_script builds from BridgeScriptOptions by searching it for substrings:
 * the given values as quoted literals, the transport on its own lines, the drag commands, and
 * Object.prototype frozen only when freeze_prototype is set.
 */
#include <gtest/gtest.h>

#include "bridge/script.h"

namespace platform {
namespace {

TEST(BridgeScript, CarriesTheKeyGlobalAndDragCommands) {
    const std::string script = bridge_script(BridgeScriptOptions{
        .global_name = "__APP_BRIDGE__", .invoke_key = "feedc0de", .transport = "  var send = engine;"});
    EXPECT_NE(script.find("\"feedc0de\""), std::string::npos);
    EXPECT_NE(script.find("\"__APP_BRIDGE__\""), std::string::npos);
    // The transport is placed as given, leading spaces kept, with a line break before and after.
    EXPECT_NE(script.find("\n  var send = engine;\n"), std::string::npos);
    EXPECT_NE(script.find("\"data-drag-region\""), std::string::npos);
    EXPECT_NE(script.find("\"plugin:window|start_dragging\""), std::string::npos);
    EXPECT_NE(script.find("\"plugin:window|toggle_maximize\""), std::string::npos);
    // With freeze_prototype left at its default, Object.prototype is not mentioned at all.
    EXPECT_EQ(script.find("Object.prototype"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left unfilled";
}

TEST(BridgeScript, FreezesThePrototypeOnlyWhenAsked) {
    const std::string script = bridge_script(BridgeScriptOptions{
        .global_name = "g", .invoke_key = "k", .transport = "var send = null;", .freeze_prototype = true});
    EXPECT_NE(script.find("Object.freeze(Object.prototype)"), std::string::npos);
}

TEST(BridgeScript, QuotesValuesAsStringLiterals) {
    const std::string script = bridge_script(BridgeScriptOptions{
        .global_name = "a\"b", .invoke_key = "k", .transport = "var send = null;"});
    // The embedded quote comes out escaped, so a value cannot end its literal early.
    EXPECT_NE(script.find(R"("a\"b")"), std::string::npos);
}

}  // namespace
}  // namespace platform
