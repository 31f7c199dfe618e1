/*
 * Picks the bare Content-Type for an asset answer. asset_content_type lowercases the extension
 * after the path's last dot and returns at once when the deciding table names it. Otherwise it
 * asks sniff_content_type, which tests the HTML openings first and then each signature in table
 * order, the first match winning. Only when the bytes say nothing does the fallbacks table get its
 * turn, and text/html ends the chain. All four tables are constexpr, so the functions share no
 * mutable state.
 */
#include "assets/content_type.h"

#include <array>
#include <string>
#include <utility>

#include "base/ascii.h"

namespace platform {

namespace {

using base::ascii::starts_with_ignoring_case;

// The openings of an HTML document; each must be followed by ">" or a space.
constexpr std::array<std::string_view, 17> html_openings = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
    "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--",
};

bool is_html(std::string_view bytes) {
    std::size_t start = bytes.find_first_not_of("\t\n\f\r ");
    // Empty or all-whitespace bytes are never HTML.
    if (start == std::string_view::npos) return false;
    std::string_view text = bytes.substr(start);
    for (std::string_view opening : html_openings) {
        // An opening must match without regard to case and be followed by '>' or a space. So "
        // <Html lang" passes, while "<Bx" and "<br/>" do not, and text ending right after an
        // opening is skipped because no character follows. The loop keeps going after a near miss:
        // "<BODY>" fails on "<B" (next is 'O') and then passes on "<BODY".
        if (!starts_with_ignoring_case(text, opening) || text.size() == opening.size()) continue;
        char next = text[opening.size()];
        if (next == '>' || next == ' ') return true;
    }
    return false;
}

// A signature: these bytes at this offset, and optionally more bytes at a
// second offset.
struct Signature {
    std::string_view type;
    std::size_t offset;
    std::string_view bytes;
    // When more is left empty, the second test asks for zero bytes at offset 0 and always holds,
    // so a one-part signature tests only its first bytes.
    std::size_t more_offset = 0;
    std::string_view more = {};
};

using namespace std::string_view_literals;

// Checked in this order, and the first match wins. So image/avif, which needs "ftypavif" at 4,
// must come before video/mp4, which needs only "ftyp" there. The two "RIFF" entries tell WebP from
// WAV by their second part at offset 8.
constexpr std::array signatures = {
    Signature{"image/png", 0, "\x89PNG\r\n\x1A\n"sv},
    Signature{"image/jpeg", 0, "\xFF\xD8\xFF"sv},
    Signature{"image/gif", 0, "GIF87a"sv},
    Signature{"image/gif", 0, "GIF89a"sv},
    Signature{"image/webp", 0, "RIFF"sv, 8, "WEBPVP"sv},
    Signature{"image/vnd.microsoft.icon", 0, "\x00\x00\x01\x00"sv},
    Signature{"image/avif", 4, "ftypavif"sv},
    Signature{"video/mp4", 4, "ftyp"sv},
    Signature{"video/webm", 0, "\x1A\x45\xDF\xA3"sv},
    Signature{"audio/ogg", 0, "OggS"sv},
    Signature{"audio/mpeg", 0, "ID3"sv},
    Signature{"audio/flac", 0, "fLaC"sv},
    Signature{"audio/wav", 0, "RIFF"sv, 8, "WAVE"sv},
    Signature{"application/pdf", 0, "%PDF-"sv},
    Signature{"application/zip", 0, "PK\x03\x04"sv},
    Signature{"application/gzip", 0, "\x1F\x8B\x08"sv},
    Signature{"application/rtf", 0, "{\\rtf"sv},
    Signature{"application/wasm", 0, "\x00" "asm"sv},
    Signature{"font/woff", 0, "wOFF"sv},
    Signature{"font/woff2", 0, "wOF2"sv},
    Signature{"font/otf", 0, "OTTO"sv},
    Signature{"font/ttf", 0, "\x00\x01\x00\x00\x00"sv},
};

bool has_at(std::string_view bytes, std::size_t offset, std::string_view expected) {
    // The size test comes first, so substr is never given an offset past the end, where it would
    // throw; bytes shorter than the signature simply fail.
    return bytes.size() >= offset + expected.size() &&
           bytes.substr(offset, expected.size()) == expected;
}

bool matches(std::string_view bytes, const Signature& signature) {
    return has_at(bytes, signature.offset, signature.bytes) &&
           has_at(bytes, signature.more_offset, signature.more);
}

// Extensions that decide the type without looking at the bytes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> deciding = {{
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

// What the extension says when the bytes said nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> fallbacks = {{
    {"bin", "application/octet-stream"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
}};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
    // HTML is tested before any signature, so bytes opening with a listed tag are text/html
    // whatever follows.
    if (is_html(bytes)) return "text/html";
    for (const Signature& signature : signatures)
        if (matches(bytes, signature)) return signature.type;
    return std::nullopt;
}

std::string_view asset_content_type(std::string_view path, std::string_view bytes) {
    std::size_t dot = path.rfind('.');
    // With no dot, the whole path, lowercased, is compared as the extension; lowercasing makes
    // "/Style.CSS" match "css".
    std::string extension = base::ascii::to_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));

    // A deciding extension wins over the bytes: a ".json" file that opens with "<div>" is still
    // application/json.
    for (auto [name, type] : deciding)
        if (name == extension) return type;

    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain")
        return *sniffed;

    // Fallbacks apply only after sniffing found nothing: "/data.bin" holding PNG bytes is
    // image/png, while unrecognised bytes under it are application/octet-stream, and an unknown
    // extension ends as text/html.
    for (auto [name, type] : fallbacks)
        if (name == extension) return type;
    return "text/html";
}

}  // namespace platform
