#include "range_limits.h"

namespace server {

void limit_ranges(httplib::Ranges& ranges) {
    if (ranges.size() <= 1) return;
    // Several ranges are kept only as explicit first-last pairs in rising,
    // disjoint order: then together they are never more than the file.
    bool ordered = ranges.size() <= max_ranges;
    for (std::size_t i = 0; ordered && i < ranges.size(); ++i) {
        const auto& [first, last] = ranges[i];
        ordered = first >= 0 && last >= first && (i == 0 || first > ranges[i - 1].second);
    }
    if (!ordered) ranges.clear();
}

bool any_range_within(const httplib::Ranges& ranges, std::size_t size) {
    for (const auto& [first, last] : ranges) {
        // "first-last" and "first-" start at first; "-n" is the last n bytes.
        if (first >= 0 ? static_cast<std::size_t>(first) < size : last > 0 && size > 0) return true;
    }
    return false;
}

}  // namespace server
