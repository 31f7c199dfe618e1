// The repair of invalid UTF-8, and trimming.
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace base {
namespace {

TEST(Utf8, EachIllFormedSequenceBecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xD0\x97\xE2\x80\xA6\xF0\x9F\x98\x80", "\xD0\x97\xE2\x80\xA6\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x82", r},                 // cut short: one replacement
        {"\xE2\x82x", r + "x"},
        {"\xC0\xAF", r + r},             // overlong
        {"\xE0\x80\x80", r + r + r},     // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},     // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98", r},
        {"\x80\x80", r + r},             // stray continuation bytes
        {"\xEF\xBF\xBD", r},
        // Past runs of ASCII bytes, which are checked many at a time.
        {"0123456789abcdef\xD0\x97", "0123456789abcdef\xD0\x97"},
        {"0123456789abcdef\xE2\x82", "0123456789abcdef" + r},
        {"01234567\xD0\x97" "01234567\xFF", "01234567\xD0\x97" "01234567" + r},
        {std::string(40, 'a') + "\xFF", std::string(40, 'a') + r},
        {std::string(31, 'a') + "\xD0\x97" + std::string(40, 'b'), std::string(31, 'a') + "\xD0\x97" + std::string(40, 'b')},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(to_valid_utf8(bytes), text);
        EXPECT_EQ(is_valid_utf8(bytes), bytes == text);
    }
}

TEST(Ascii, TrimBlanksTakesSpacesAndTabsOffBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  a b\t", "a b"}, {"\t\t", ""}, {"", ""}, {"\na\r", "\na\r"}, {"x", "x"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(ascii::trim_blanks(text), trimmed) << text;
}

}  // namespace
}  // namespace base
