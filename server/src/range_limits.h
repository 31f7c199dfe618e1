#pragma once
// Which byte ranges of an answer are sent. Many ranges, or ranges that
// overlap or go backwards, would make the answer many times larger than the
// file; such a Range header is ignored and the whole answer is sent (200), as
// a server is always free to do.
#include <httplib.h>

namespace server {

inline constexpr std::size_t max_ranges = 8;

// /api and what is under it: the platform API, whose answers are never
// sent in parts.
inline bool is_api_path(const std::string& path) { return path == "/api" || path.starts_with("/api/"); }

void limit_ranges(httplib::Ranges& ranges);

// Whether any of `ranges` has a byte in an answer of `size` bytes; when
// none has, the answer is 416.
bool any_range_within(const httplib::Ranges& ranges, std::size_t size);

}  // namespace server
