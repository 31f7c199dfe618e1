// Content types: deciding extensions, the sniffer, and the extension fallbacks.
#include "assets/content_type.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace platform {
namespace {

// Starts with a doctype, so the sniffer reports it as HTML.
const std::string html = "<!DOCTYPE html><p>x</p>";
// Matches no signature and no HTML opening, which leaves the choice to the extension fallback.
const std::string text = "just some words";
// Built with the s literal so that the embedded zero bytes stay part of the string instead of
// ending it.
const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string ico = "\0\0\1\0\1\0\x10\x10"s;

TEST(AssetContentType, ExtensionsDecideThenBytesThenExtensionsAgain) {
    // Holds the bytes by reference. Every case refers to the file-scope strings, which live for
    // the whole run.
    struct Case {
        std::string_view path;
        const std::string& bytes;
        std::string_view type;
    };
    // The order traced: a deciding extension wins outright, so .css with HTML bytes is CSS.
    // Otherwise recognised bytes win, so "icon.ico" holding PNG bytes is PNG. Only unrecognised
    // bytes fall back to the extension. A path with no extension, an unknown one or an empty one
    // then gets "text/html".
    const Case cases[] = {
        // Deciding extensions, whatever the bytes say, in any letter case.
        {"a/b.css", html, "text/css"},
        {"b.LESS", html, "text/css"},
        {"b.sass", html, "text/css"},
        {"b.styl", html, "text/css"},
        {"b.csv", png, "text/csv"},
        {"b.Html", text, "text/html"},
        {"b.js", html, "text/javascript"},
        {"b.mjs", html, "text/javascript"},
        {"b.json", html, "application/json"},
        {"b.jsonld", html, "application/ld+json"},
        {"b.svg", html, "image/svg+xml"},
        {"b.txt", html, "text/plain"},
        // Anything else is sniffed first.
        {"icon.ico", png, "image/png"},
        {"icon.ico", ico, "image/vnd.microsoft.icon"},
        {"data.bin", html, "text/html"},
        {"login", html, "text/html"},
        {"v1.2/login", png, "image/png"},
        // Then the extension decides after all, "text/html" by default.
        {"data.bin", text, "application/octet-stream"},
        {"icon.ico", text, "image/vnd.microsoft.icon"},
        {"clip.mp4", text, "video/mp4"},
        {"doc.rtf", text, "application/rtf"},
        {"login", text, "text/html"},
        {"archive.xyz", text, "text/html"},
        {"file.", text, "text/html"},
    };
    for (const Case& c : cases) {
        // Names the failing path in the test report.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(asset_content_type(c.path, c.bytes), c.type);
    }
}

// Each opening may be preceded only by space, tab, newline, form feed or carriage return, in any
// number. It may be in either letter case and must be followed by ">" or a space. A bare opening,
// or a longer tag that begins the same way, is not HTML.
TEST(AssetContentType, SnifferKnowsHtmlByItsOpeningTag) {
    for (std::string_view opening :
         {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
          "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"}) {
        SCOPED_TRACE(opening);
        std::string tag(opening);
        EXPECT_EQ(sniff_content_type(tag + ">"), "text/html");
        EXPECT_EQ(sniff_content_type(" \t\n\f\r" + tag + " x"), "text/html");
        std::string lower = tag;
        // Passes each char through unsigned char, since handing std::tolower a negative value is
        // undefined.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(sniff_content_type(lower + ">"), "text/html");
        // The tag must end where the opening ends.
        EXPECT_EQ(sniff_content_type(tag + "X>"), std::nullopt);
        EXPECT_EQ(sniff_content_type(tag), std::nullopt);
    }
    // "<abbr>" shows that the shared prefix "<A" alone is not enough.
    EXPECT_EQ(sniff_content_type("<abbr>"), std::nullopt);
    EXPECT_EQ(sniff_content_type("<p\n"), std::nullopt);  // only ">" or a space end the tag
    EXPECT_EQ(sniff_content_type("\v<p>"), std::nullopt);  // vertical tab is not white space here
    EXPECT_EQ(sniff_content_type("x<p>"), std::nullopt);
    EXPECT_EQ(sniff_content_type(""), std::nullopt);
    // White space with nothing after it yields no type.
    EXPECT_EQ(sniff_content_type("   "), std::nullopt);
}

// Each signature maps to one type, and the bytes are judged only by their leading signature.
TEST(AssetContentType, SnifferKnowsCommonBinarySignatures) {
    const std::pair<std::string, std::string_view> cases[] = {
        {png, "image/png"},
        {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
        {"GIF89a..", "image/gif"},
        {"GIF87a..", "image/gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
        {ico, "image/vnd.microsoft.icon"},
        {"\0\0\0\x1C" "ftypavif"s, "image/avif"},
        {"\0\0\0\x18" "ftypisom"s, "video/mp4"},
        {"\x1A\x45\xDF\xA3"s, "video/webm"},
        {"OggS\0"s, "audio/ogg"},
        {"ID3\x04"s, "audio/mpeg"},
        {"fLaC", "audio/flac"},
        {"%PDF-1.7", "application/pdf"},
        {"PK\x03\x04"s, "application/zip"},
        {"\x1F\x8B\x08\0"s, "application/gzip"},
        {"{\\rtf1", "application/rtf"},
        {"\0asm\1\0\0\0"s, "application/wasm"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {"OTTO", "font/otf"},
        {"\0\1\0\0\0\x10"s, "font/ttf"},
    };
    for (const auto& [bytes, type] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sniff_content_type(bytes), type);
        // A cut-off signature is no signature.
        EXPECT_EQ(sniff_content_type(bytes.substr(0, 2)), std::nullopt);
    }
    // A RIFF container of a form the sniffer does not list yields no type, so the RIFF prefix
    // alone never decides.
    EXPECT_EQ(sniff_content_type("RIFF\x10\0\0\0AVI LIST"s), std::nullopt);
}

}  // namespace
}  // namespace platform
