#pragma once
// Which byte ranges of an answer are sent. Many ranges, or ranges that
// overlap or go backwards, would make the answer many times larger than the
// file; such a Range header is ignored and the whole answer is sent (200), as
// a server is always free to do.
#include <httplib.h>

namespace server {

inline constexpr std::size_t max_ranges = 8;

void limit_ranges(httplib::Ranges& ranges);

}  // namespace server
