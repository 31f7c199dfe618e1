// The operating-system services that are Linux's own: getrandom, gettid,
// glibc's backtrace and two-argument pthread_setname_np.
#include <execinfo.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/system.h"

namespace platform::system {

// getrandom may fill fewer bytes than asked or be interrupted by a signal. It is therefore called
// until the span is full, and again after EINTR.
Status random_bytes(std::span<unsigned char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("no random bytes: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return Done{};
}

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> task;
};

void* thread_main(void* data) {
    auto* start = static_cast<ThreadStart*>(data);
    // Linux keeps at most 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->task();
    return nullptr;
}

}  // namespace

// Runs task on a new thread with the given stack size and waits for it to finish. `start` can live
// on this stack because the thread is joined before it goes away. A stack size the system refuses
// means no thread is made and the error's text is returned.
Status run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> task) {
    ThreadStart start{name, std::move(task)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (error != 0) return fail(std::strerror(error));
    pthread_join(thread, nullptr);
    return Done{};
}

std::uint64_t thread_id() { return static_cast<std::uint64_t>(gettid()); }

// Takes up to 64 frames, one symbol line each. backtrace_symbols returns one malloc'd block, freed
// as a whole, and its failure gives empty text.
std::string backtrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
    if (!names) return {};
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(names.get()[i]) + "\n";
    return text;
}

}  // namespace platform::system
