#pragma once
// A chunked request body, read whole before its request goes to the router:
// its content is held to the body limit (refused as soon as a chunk size
// goes past it) and its framing (sizes, extensions, trailers) to an
// allowance of its own. The router is then given the content as one chunk,
// so what it reads is exactly what was checked.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Bytes of framing a chunked body may carry on top of its content.
inline constexpr std::size_t max_chunked_framing = 16 * 1024;

struct ChunkedScan {
    enum class State { incomplete, complete, refused };
    State state = State::incomplete;
    std::size_t size = 0;  // complete: the body's bytes, up to and including its last CRLF
    std::string content;   // complete
    int status = 0;        // refused: 400 (malformed, or too much framing) or 413 (content over the limit)
};

// Looks at the bytes received so far after a head that declared a chunked body.
ChunkedScan scan_chunked(std::string_view received, std::size_t max_content);

// `content` framed as one chunk and the last chunk.
std::string as_one_chunk(std::string_view content);

}  // namespace server
