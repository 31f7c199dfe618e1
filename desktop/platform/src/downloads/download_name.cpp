#include "downloads/download_name.h"

#include "base/utf8.h"

namespace platform {
namespace {

constexpr std::size_t longest_name = 200;  // leaves room for " (N)" under NAME_MAX

// Where the extension starts ("notes.txt" -> 5); the whole name when it has
// none. A leading dot does not start one.
std::size_t extension_start(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cuts `text` to at most `size` bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view text, std::size_t size) {
    if (text.size() <= size) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string name = base::to_valid_utf8(suggested);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) return "download";
    name.erase(0, first);
    name.erase(name.find_last_not_of(' ') + 1);

    if (name.size() > longest_name) {
        std::string_view whole = name;
        std::string_view extension = whole.substr(extension_start(whole));
        if (extension.size() > longest_name / 2) extension = {};
        std::string shortened(cut(whole, longest_name - extension.size()));
        shortened += extension;
        name = std::move(shortened);
    }
    return name;
}

std::string numbered_name(std::string_view name, int number) {
    if (number == 0) return std::string(name);
    const std::size_t split = extension_start(name);
    return std::string(name.substr(0, split)) + " (" + std::to_string(number) + ")" +
           std::string(name.substr(split));
}

}  // namespace platform
