/*
 * Tests safe_download_name and numbered_name against tables of input and expected output.
 */
#include "downloads/download_name.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SafeDownloadName, KeepsOrdinaryNamesAndDefusesTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"notes.txt", "notes.txt"},
        {"Отчёт за май.pdf", "Отчёт за май.pdf"},
        {"../../.bashrc", "_.._.bashrc"},
        {"/etc/passwd", "_etc_passwd"},
        {"..\\windows\\evil.exe", "_windows_evil.exe"},
        {".evil.desktop", "evil.desktop"},
        {" . .hidden ", "hidden"},
        {"line\nbreak\x7F.txt", "line_break_.txt"},
        {"bad\xff" "bytes.txt", "bad\xEF\xBF\xBD" "bytes.txt"},
        {"", "download"},
        {"..", "download"},
        {"...  ", "download"},
    };
    // The suggested name is printed on failure, since several cases look alike.
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
}

TEST(SafeDownloadName, ALongNameIsCutAtACharacterAndKeepsItsExtension) {
    std::string long_name;
    // 150 two-byte characters make 300 bytes; with ".pdf" that is 304.
    for (int i = 0; i < 150; ++i) long_name += "ж";  // two bytes each
    const std::string safe = safe_download_name(long_name + ".pdf");
    // The name is cut to 196 bytes, which is 98 whole characters, so with ".pdf" the result is 200
    // bytes. Without an extension, 300 bytes of 'a' likewise become 200.
    EXPECT_EQ(safe, long_name.substr(0, 196) + ".pdf");
    EXPECT_EQ(safe_download_name(std::string(300, 'a')), std::string(200, 'a'));
}

TEST(NumberedName, NumbersGoBeforeTheExtension) {
    const std::tuple<std::string, int, std::string> cases[] = {
        {"notes.txt", 0, "notes.txt"},
        {"notes.txt", 1, "notes (1).txt"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 3, "README (3)"},
        {"download", 12, "download (12)"},
    };
    // Number 0 leaves the name unchanged, and the number goes before the last dot only, as
    // "archive.tar (2).gz" shows.
    for (const auto& [name, number, numbered] : cases) EXPECT_EQ(numbered_name(name, number), numbered);
}

}  // namespace
}  // namespace platform
