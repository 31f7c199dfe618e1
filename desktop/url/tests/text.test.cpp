// Percent escapes.
#include "url/text.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace url {
namespace {

TEST(Text, PercentEscapesBecomeBytesAndOthersStay) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"a%2Db", "a-b"},     {"%41%6a", "Aj"},       {"%5c", "\\"},
        {"%00", "\0"s},       {"%FF", "\xFF"},        {"100%", "100%"},
        {"%4", "%4"},         {"%zz%41", "%zzA"},     {"%%41", "%A"},
        {"%2541", "%41"},     {"", ""},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(percent_decode(text), bytes);
    }
}

}  // namespace
}  // namespace url
