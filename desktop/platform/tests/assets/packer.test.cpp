// The packer's output for the fixture folder: keys, bytes and script digests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform-asset-fixture-table.h"

namespace platform {
namespace {

// Joins the fixture folder with the key, whose leading "/" supplies the separator. A missing or
// unreadable file gives an empty string, which the callers' assertion catches.
std::string read_fixture(std::string_view key) {
    std::ifstream in(std::string(ASSET_FIXTURE_DIR) + std::string(key), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Keys come out sorted, one per file, with no entry for the "/assets" folder itself.
TEST(AssetPacker, OneSortedEntryPerFileWithItsBytes) {
    const AssetTableData& data = fixture::asset_table;
    std::vector<std::string_view> keys;
    for (const AssetEntry& entry : data.entries) keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"/assets/app.css", "/assets/app.js",
                                                   "/assets/worker.mjs", "/index.html", "/latin1.html"}));
    // The last key, "/latin1.html", is left out of the byte comparison because its packed bytes
    // are repaired and no longer equal the file.
    keys.pop_back();

    AssetTable table(data);
    for (std::string_view key : keys) {
        SCOPED_TRACE(key);
        std::string plain = read_fixture(key);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(table.get(key), plain);
    }
    EXPECT_EQ(table.get("/assets"), std::nullopt);
    EXPECT_TRUE(data.page_digests.empty());
}

// The lone non-UTF-8 byte is replaced by the three-byte UTF-8 replacement character, and the table
// reports its pages as UTF-8.
TEST(AssetPacker, PagesAreRepairedToUtf8OnceWhenPacked) {
    ASSERT_EQ(read_fixture("/latin1.html"), "<p>caf\xE9</p>\n");
    AssetTable table(fixture::asset_table);
    EXPECT_TRUE(table.pages_are_utf8());
    EXPECT_EQ(table.get("/latin1.html"), "<p>caf\xEF\xBF\xBD</p>\n");
}

TEST(AssetPacker, ScriptsGetSha256DigestsInKeyOrder) {
    // Worked out apart from the packer: openssl dgst -sha256 -binary FILE | base64
    const std::vector<std::string_view> expected = {
        "'sha256-uAnerJEMRqVyREUddt1+t6arCpWLSKTbMofL51wFN+Q='",  // assets/app.js
        "'sha256-FsWaRCOW4oJoN07Sc5KBI8WbT70L8JOMuguVzIdoqpo='",  // assets/worker.mjs
    };
    std::vector<std::string_view> sources;
    for (const CspDigest& digest : fixture::asset_table.digests) {
        EXPECT_EQ(digest.kind, DigestKind::script);
        // 53 characters: the opening "'sha256-" (8), then 44 base64 characters for a 32-byte
        // digest, then the closing quote (1).
        EXPECT_EQ(digest.source.size(), 53u);
        sources.push_back(digest.source);
    }
    // The digests follow key order, and only the two script files have one, so the stylesheet and
    // the pages get none.
    EXPECT_EQ(sources, expected);
}

}  // namespace
}  // namespace platform
