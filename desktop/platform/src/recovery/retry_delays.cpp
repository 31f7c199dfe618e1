/*
 * Each call doubles `first` once per earlier call, capped at `longest`; a first of 3 s gives 3, 6,
 * 12 s.
 */
#include "platform/recovery/retry_delays.h"

#include <algorithm>

namespace platform {

std::chrono::seconds RetryDelays::next() {
    std::chrono::seconds delay = first;
    for (int i = 0; i < tries_ && delay < longest; ++i) delay *= 2;
    ++tries_;
    return std::min(delay, longest);
}

}  // namespace platform
