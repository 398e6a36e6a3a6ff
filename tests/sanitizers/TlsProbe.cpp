// Threads that each reach the thread-local block of a library loaded at run
// time and are still running when the process ends, as the GPU driver's
// threads are at a test's end: the leak check at the exit scans every
// thread's blocks and must end cleanly, without a fatal error of its own,
// and find what each block points to (no leak is reported).
#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    const auto touch = library ? reinterpret_cast<void (*)()>(dlsym(library, "TouchThreadLocal")) : nullptr;
    if (!touch) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    constexpr int kThreads = 512;
    std::mutex lock;
    std::condition_variable reached;
    int count = 0;
    for (int i = 0; i < kThreads; ++i)
        std::thread([&] {
            touch();
            {
                const std::lock_guard guard(lock);
                ++count;
            }
            reached.notify_one();
            for (;;) pause();
        }).detach();
    std::unique_lock wait(lock);
    reached.wait(wait, [&] { return count == kThreads; });
    std::printf("%d threads hold the library's thread-local block\n", kThreads);
    return 0;
}
