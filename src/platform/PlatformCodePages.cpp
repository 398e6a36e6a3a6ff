/*
 * Gives the resident pages of read-only segments back to the system, either at once or from a
 * background thread after a quiet time. Noting a burst raises a counter and stamps the time under
 * the lock; the thread sleeps until the counter moves, waits out the quiet time, then walks the
 * loaded objects with the lock released. Start and stop share one process-wide trimmer, whose
 * counters outlive a stop.
 */
#include "platform/PlatformCodePages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Code patched in place at load (text relocations) holds private copies of
// its pages: those must stay.
bool HasTextRelocations(const dl_phdr_info* Info) {
    for (ElfW(Half) i = 0; i < Info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = Info->dlpi_phdr[i];
        if (p.p_type != PT_DYNAMIC) continue;
        const auto* d = reinterpret_cast<const ElfW(Dyn)*>(Info->dlpi_addr + p.p_vaddr);
        for (; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_TEXTREL) return true;
            // Objects mark text relocations by an entry of their own or by a bit in the flags
            // entry, so both are looked for.
            if (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

int ReleaseObject(dl_phdr_info* Info, size_t, void* Data) {
    // The kernel's shared object is no file's.
    const char* name = Info->dlpi_name ? Info->dlpi_name : "";
    // Answering 0 lets dl_iterate_phdr go on to the next object; another value would end the walk.
    if (std::strstr(name, "linux-vdso") || std::strstr(name, "linux-gate")) return 0;
    if (HasTextRelocations(Info)) return 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto& released = *static_cast<std::size_t*>(Data);
    for (ElfW(Half) i = 0; i < Info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = Info->dlpi_phdr[i];
        // Dropping a written private page would lose its changes, so writable segments are passed
        // over.
        if (p.p_type != PT_LOAD || (p.p_flags & PF_W) || p.p_memsz == 0) continue;
        // Whole pages inside the segment only: a page shared with a
        // writable neighbour stays.
        const std::uintptr_t from = (Info->dlpi_addr + p.p_vaddr + page - 1) / page * page;
        // With 4096-byte pages, a segment from 0x1200 to 0x5800 gives 0x2000 to 0x5000; one that
        // holds no whole page is skipped below.
        const std::uintptr_t to = (Info->dlpi_addr + p.p_vaddr + p.p_memsz) / page * page;
        if (to <= from) continue;
        if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released += to - from;
    }
    return 0;
}

struct TTrimmer {
    // Guards the plain fields from Running to Quiet; Releases is atomic so that it can be read
    // without the lock.
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Thread;
    bool Running = false;
    bool Stop = false;
    std::uint64_t Bursts = 0;
    std::chrono::steady_clock::time_point LastBurst;
    std::chrono::milliseconds Quiet{2000};
    std::atomic<int> Releases{0};

    void Run() {
        ::pthread_setname_np(::pthread_self(), "ZEL code pages");
        std::unique_lock guard(Lock);
        std::uint64_t handled = 0;
        while (!Stop) {
            Wake.wait(guard, [&] { return Stop || Bursts != handled; });
            // The quiet time runs from the last burst.
            while (!Stop) {
                // Computed again after each wake-up, since a burst may have moved LastBurst: with
                // 2000 ms of quiet, bursts at 0 and 1500 ms lead to a release at 3500 ms.
                const auto due = LastBurst + Quiet;
                if (std::chrono::steady_clock::now() >= due) break;
                Wake.wait_until(guard, due);
            }
            if (Stop) break;
            // Taken before the lock is dropped, so a burst during the release still differs from
            // it and starts another round.
            handled = Bursts;
            guard.unlock();
            PlatformReleaseFileCodePages();
            Releases.fetch_add(1);
            guard.lock();
        }
    }
};

TTrimmer& Trimmer() {
    // Never destroyed: a thread may note a burst while the process ends.
    static auto* trimmer = new TTrimmer;
    return *trimmer;
}

}  // namespace

std::size_t PlatformReleaseFileCodePages() {
    std::size_t released = 0;
    // The loader's list is held while it is walked: no object goes meanwhile.
    ::dl_iterate_phdr(ReleaseObject, &released);
    return released;
}

void PlatformNoteCodeBurst() {
    TTrimmer& t = Trimmer();
    {
        std::lock_guard guard(t.Lock);
        ++t.Bursts;
        t.LastBurst = std::chrono::steady_clock::now();
    }
    t.Wake.notify_all();
}

void PlatformStartCodePageTrimmer(std::chrono::milliseconds Quiet) {
    TTrimmer& t = Trimmer();
    {
        std::lock_guard guard(t.Lock);
        if (t.Running) return;
        t.Running = true;
        t.Stop = false;
        t.Quiet = Quiet;
    }
    t.Thread = std::thread([&t] { t.Run(); });
    PlatformNoteCodeBurst();
}

void PlatformStopCodePageTrimmer() {
    TTrimmer& t = Trimmer();
    {
        std::lock_guard guard(t.Lock);
        if (!t.Running) return;
        t.Stop = true;
    }
    t.Wake.notify_all();
    // Joined without the lock, which Run must take again before it can see Stop.
    if (t.Thread.joinable()) t.Thread.join();
    std::lock_guard guard(t.Lock);
    // Cleared only after the join: a start in the meantime returns early instead of assigning over
    // a joinable thread, which would terminate the process.
    t.Running = false;
}

int PlatformCodePageReleases() { return Trimmer().Releases.load(); }
