#pragma once
// Processor time for the benchmarks' interleaved batches.
#include <time.h>

namespace bench {

// The processor time this thread has used, in seconds: on a shared machine
// it leaves out the time other programs ran.
inline double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace bench
