/*
 * Checks parse_semantic_version on a bare core and on a full version with pre-release and build
 * parts.
 */
#include <gtest/gtest.h>

#include "platform/semver.h"

TEST(SemanticVersion, ParsesCoreAndOptionalParts) {
    auto v = platform::parse_semantic_version("1.0.0");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (platform::SemanticVersion{1, 0, 0, "", ""}));
    auto full = platform::parse_semantic_version("2.10.3-rc.1+build-5");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (platform::SemanticVersion{2, 10, 3, "rc.1", "build-5"}));
}

TEST(SemanticVersion, RejectsMalformedTexts) {
    // Each is refused: missing or extra parts, a leading zero, empty identifiers, letters, and a
    // number too large.
    for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0", "a.b.c",
                             "1.0.0-rc..1", "99999999999999999999.0.0"})
        EXPECT_FALSE(platform::parse_semantic_version(text)) << text;
}
