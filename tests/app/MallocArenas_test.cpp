// The program's limit on the C library's heap arenas: threads started after
// it share the arenas there are instead of each making one. Checked in a
// process of its own (a death test's), where no earlier test's threads left
// arenas behind.

#include "app/App_MallocArenas.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The arenas the library has made so far (its statistics' heaps).
int Arenas() {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
    std::free(text);
    return count;
}

// Starts Threads threads that each allocate while all of them are alive (so
// none finds another's arena free) and exits with 0 when at most Limit arenas
// exist then, else with their number.
[[noreturn]] void AllocateOnManyThreads(bool Limit) {
    if (Limit && !LimitMallocArenas()) std::_Exit(100);
    constexpr int cThreads = 24;
    std::barrier all(cThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
        threads.emplace_back([&all] {
            all.arrive_and_wait();
            void* block = std::malloc(64 * 1024);
            all.arrive_and_wait();
            std::free(block);
        });
    for (std::thread& t : threads) t.join();
    const int arenas = Arenas();
    std::_Exit(arenas <= cMallocArenas ? 0 : arenas);
}

TEST(MallocArenas, ThreadsStartedAfterTheLimitShareTheArenas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocateOnManyThreads(true), testing::ExitedWithCode(0), "");
    // Without the limit the same threads make arenas of their own.
    EXPECT_EXIT(AllocateOnManyThreads(false), [](int Status) { return WIFEXITED(Status) && WEXITSTATUS(Status) > 4; },
                "");
}

}  // namespace
