#include "chunked_body.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace server {
namespace {

ChunkedScan refused(int status) { return {ChunkedScan::State::refused, 0, {}, status}; }

}  // namespace

ChunkedScan scan_chunked(std::string_view received, std::size_t max_content) {
    std::size_t content = 0;
    std::vector<std::pair<std::size_t, std::size_t>> chunks;  // where each chunk's data is, and its size
    // A body within both limits is complete by this many bytes; one still
    // incomplete past them is not within them.
    auto incomplete = [&] {
        return received.size() > max_content + max_chunked_framing ? refused(400) : ChunkedScan{};
    };
    // The next line, without its CRLF; false when it has not all arrived.
    std::size_t pos = 0;
    std::string_view line;
    int line_status = 0;
    auto next_line = [&] {
        auto end = received.find('\n', pos);
        if (end == std::string_view::npos) return false;
        if (end + 1 - content > max_chunked_framing || end == pos || received[end - 1] != '\r') line_status = 400;
        line = received.substr(pos, end - 1 - pos);
        pos = end + 1;
        return true;
    };

    for (;;) {
        if (!next_line()) return incomplete();
        if (line_status) return refused(line_status);
        std::size_t digits = 0;
        std::size_t size = 0;
        bool too_large = false;
        for (; digits < line.size() && base::ascii::hex_value(line[digits]) >= 0; ++digits) {
            too_large = too_large || size > (SIZE_MAX >> 4);
            size = size * 16 + static_cast<std::size_t>(base::ascii::hex_value(line[digits]));
        }
        // Extensions (after ";") are allowed and ignored.
        std::string_view rest = line.substr(digits);
        if (digits == 0 || (!rest.empty() && rest.front() != ';' && rest.front() != ' ' && rest.front() != '\t'))
            return refused(400);
        if (too_large || size > max_content - content) return refused(413);
        if (size == 0) break;
        if (received.size() - pos < size + 2) return incomplete();
        if (received.substr(pos + size, 2) != "\r\n") return refused(400);
        chunks.emplace_back(pos, size);
        content += size;
        pos += size + 2;
    }
    // Trailer fields, ignored, up to the blank line.
    for (;;) {
        if (!next_line()) return incomplete();
        if (line_status) return refused(line_status);
        if (line.empty()) break;
    }

    ChunkedScan scan{ChunkedScan::State::complete, pos, {}, 0};
    scan.content.reserve(content);
    for (auto [at, size] : chunks) scan.content.append(received.substr(at, size));
    return scan;
}

std::string as_one_chunk(std::string_view content) {
    if (content.empty()) return "0\r\n\r\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", content.size());
    return size + std::string(content) + "\r\n0\r\n\r\n";
}

}  // namespace server
