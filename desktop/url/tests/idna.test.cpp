// International domain names: what the URL test files reach only by chance.
// Expected Punycode forms were computed with an independent RFC 3492 encoder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../src/normalization.h"
#include "../src/punycode.h"
#include "url/url.h"

namespace {

// The domain's ASCII form, or nullopt where domain to ASCII fails.
std::optional<std::string> to_ascii(const std::string& domain) {
    auto result = url::domain_to_ascii(domain);
    if (!result) return std::nullopt;
    return result.value();
}

struct DomainCase {
    const char* what;
    const char* input;
    std::optional<std::string> output;
};

void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.what; }

class DomainToAscii : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainToAscii, GivesTheAsciiFormOrFails) {
    EXPECT_EQ(to_ascii(GetParam().input), GetParam().output) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Punycode, DomainToAscii,
    testing::Values(
        DomainCase{"uppercase ACE prefix, mapped to lower case", "XN--ZCA.\u00DF", "xn--zca.xn--zca"},
        DomainCase{"ACE label re-encoded from what it decodes to", "xn--bcher-kva.\u00FC", "xn--bcher-kva.xn--tda"},
        DomainCase{"ACE label that decodes to ASCII only", "xn--abc-.\u00FC", std::nullopt},
        DomainCase{"ACE label with nothing after the prefix", "xn--.\u00FC", std::nullopt},
        DomainCase{"ACE label that decodes to text not in NFC (a, U+0308)", "xn--a-ccb.\u00FC", std::nullopt},
        DomainCase{"ACE label of the NFC form of the same text", "xn--4ca.\u00FC", "xn--4ca.xn--tda"},
        DomainCase{"ACE label that decodes to a mapped code point (U+00DC)", "xn--wca.\u00FC", std::nullopt},
        DomainCase{"ACE label that decodes to FULLWIDTH FULL STOP", "xn--ab-yu3n.\u00FC", std::nullopt},
        DomainCase{"ACE label with a bad digit", "xn--a-c!b.\u00FC", std::nullopt},
        DomainCase{"ACE label whose delimiter has nothing before it", "xn---yoc.\u00FC", std::nullopt},
        DomainCase{"ACE label that decodes past U+10FFFF", "xn--en32g.\u00FC", std::nullopt},
        DomainCase{"ACE label that decodes to U+10FFFF (disallowed)", "xn--dn32g.\u00FC", std::nullopt},
        DomainCase{"ACE label holding non-ASCII", "xn--te\u0161la.com", std::nullopt},
        DomainCase{"plain ASCII keeps ACE labels as written", "XN--a.xn--abc-", "xn--a.xn--abc-"}));

INSTANTIATE_TEST_SUITE_P(
    Joiners, DomainToAscii,
    testing::Values(
        DomainCase{"ZWNJ after a virama", "\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},
        DomainCase{"ZWNJ between Latin letters", "a\u200Cb.\u00FC", std::nullopt},
        DomainCase{"ZWNJ between dual-joining letters", "\u0628\u200C\u0628", "xn--ngba799q"},
        DomainCase{"ZWNJ with a transparent mark before it", "\u0628\u064B\u200C\u0628", "xn--ngba8ho06i"},
        DomainCase{"ZWNJ after a right-joining letter", "\u0627\u200C\u0628", std::nullopt},
        DomainCase{"ZWNJ at the start of a label", "\u200C\u0628", std::nullopt},
        DomainCase{"ZWJ after a virama", "\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
        DomainCase{"ZWJ between dual-joining letters", "\u0628\u200D\u0628", std::nullopt},
        DomainCase{"ZWNJ kept by non-transitional processing", "\u00DF\u200C\u094D", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Bidi, DomainToAscii,
    testing::Values(
        DomainCase{"1: LTR label starting with a digit in a Bidi domain name", "0a.\u05D0", std::nullopt},
        DomainCase{"1: the same label in a domain without RTL labels", "0a.\u00FC", "0a.xn--tda"},
        DomainCase{"1: label starting with L", "a0.\u05D0", "a0.xn--4db"},
        DomainCase{"2: L inside an RTL label", "\u05D0a\u05D1", std::nullopt},
        DomainCase{"2: ES inside an RTL label", "\u05D0-\u05D1", "xn----zhce"},
        DomainCase{"3: RTL label ending in ES", "\u05D0-", std::nullopt},
        DomainCase{"3: RTL label ending in R and NSM", "\u05D0\u05B0", "xn--7cb7d"},
        DomainCase{"3: RTL label ending in EN", "\u05D01", "xn--1-zhc"},
        DomainCase{"4: RTL label with EN and AN", "\u05D01\u0661", std::nullopt},
        DomainCase{"4: RTL label with AN only", "\u05D0\u0661", "xn--4db40a"},
        DomainCase{"5: R inside an LTR label", "a\u05D0b", std::nullopt},
        DomainCase{"5: ES inside an LTR label", "a-b.\u05D0", "a-b.xn--4db"},
        DomainCase{"6: LTR label ending in ES", "a-.\u05D0", std::nullopt},
        DomainCase{"6: LTR label ending in EN", "a1.\u05D0", "a1.xn--4db"},
        DomainCase{"a decoded ACE label makes the name a Bidi domain name", "0a.xn--4db.\u00FC", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Labels, DomainToAscii,
    testing::Values(
        DomainCase{"label emptied by SOFT HYPHEN", "a.\u00AD.\u00FC", "a..xn--tda"},
        DomainCase{"whole domain emptied by ignored code points", "\u00AD\u200B", std::nullopt},
        DomainCase{"first label emptied", "\u00AD.\u00FC", ".xn--tda"},
        DomainCase{"IDEOGRAPHIC FULL STOP separates labels", "\u00FC\u3002com", "xn--tda.com"},
        DomainCase{"FULLWIDTH FULL STOP separates labels", "\u00FC\uFF0Ecom", "xn--tda.com"},
        DomainCase{"HALFWIDTH IDEOGRAPHIC FULL STOP separates labels", "\u00FC\uFF61com", "xn--tda.com"},
        DomainCase{"deviation characters stay (non-transitional)", "fa\u00DF.de", "xn--fa-hia.de"},
        DomainCase{"mapping then NFC (A, U+0308 becomes U+00E4)", "A\u0308.com", "xn--4ca.com"},
        DomainCase{"combining mark first", "\u0308a.com", std::nullopt},
        DomainCase{"disallowed code point", "a\u2028b.\u00FC", std::nullopt},
        DomainCase{"ill-formed UTF-8", "a\xFF.\u00FC", std::nullopt},
        DomainCase{"mapped to a forbidden domain code point (FULLWIDTH SOLIDUS)", "a\uFF0Fb.\u00FC", std::nullopt}));

TEST(Punycode, DecodingFailsCleanly) {
    std::u32string out;
    for (const char* bad : {"99999999999999999999", "a-9999999999a", "a-zz", "a-b!", "-abc",
                            "en32g", "ib9b" /* U+D800 */, "a\xC3\xA4-b"}) {
        EXPECT_FALSE(url::punycode::decode(bad, out)) << bad;
    }
    ASSERT_TRUE(url::punycode::decode("bcher-kva", out));
    EXPECT_EQ(out, U"b\u00FCcher");
    ASSERT_TRUE(url::punycode::decode("BCHER-KVA", out));
    EXPECT_EQ(out, U"B\u00FCCHER");
}

TEST(Punycode, EncodesAsRfc3492) {
    struct Pair {
        std::u32string text;
        std::string ascii;
    };
    for (const Pair& p : {Pair{U"b\u00FCcher", "bcher-kva"}, Pair{U"\u00DF", "zca"},
                          Pair{U"\u0915\u094D\u200C\u0937", "11b2ezcs70k"}, Pair{U"\U0010FFFF", "dn32g"}}) {
        std::string out;
        ASSERT_TRUE(url::punycode::encode(p.text, out));
        EXPECT_EQ(out, p.ascii);
        std::u32string back;
        ASSERT_TRUE(url::punycode::decode(out, back));
        EXPECT_EQ(back, p.text);
    }
}

TEST(Normalization, ComposesReordersAndKeepsExclusions) {
    using url::unicode::to_nfc;
    EXPECT_EQ(to_nfc(U"e\u0301"), U"\u00E9");
    // Marks reorder by combining class (U+0323 below, 220, before U+0302 above, 230).
    EXPECT_EQ(to_nfc(U"a\u0302\u0323"), U"\u1EAD");
    // A mark of the same class in between blocks the composition.
    EXPECT_EQ(to_nfc(U"a\u0301\u0301"), U"\u00E1\u0301");
    // Hangul: L V T compose arithmetically, and a syllable decomposes to compose again.
    EXPECT_EQ(to_nfc(U"\u1100\u1161\u11A8"), U"\uAC01");
    EXPECT_EQ(to_nfc(U"\uAC00\u11A8"), U"\uAC01");
    // Composition exclusions and singletons stay decomposed.
    EXPECT_EQ(to_nfc(U"\u0958"), U"\u0915\u093C");
    EXPECT_EQ(to_nfc(U"\u212B"), U"\u00C5");
    EXPECT_TRUE(url::unicode::is_nfc(U"\u00E9t\u00E9"));
    EXPECT_FALSE(url::unicode::is_nfc(U"e\u0301"));
}

}  // namespace
