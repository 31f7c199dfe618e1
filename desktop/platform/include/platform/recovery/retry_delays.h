#pragma once
// How long to wait before trying an unreachable page again: a few seconds at
// first, twice as long each time after, never more than a minute.
#include <chrono>

namespace platform {

class RetryDelays {
public:
    static constexpr std::chrono::seconds first{3};
    static constexpr std::chrono::seconds longest{60};

    // The wait before the next try; each call gives a longer one.
    std::chrono::seconds next();
    // The page answered, or the network came back: start short again.
    void reset() { tries_ = 0; }

private:
    int tries_ = 0;
};

}  // namespace platform
