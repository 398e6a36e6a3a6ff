#include "platform/PlatformMemory.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The kernel's request that faults the pages of a range in for writing
// (Linux 5.14 on); older kernels refuse it and the pages come on first use.
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

// The pages are made present a piece at a time: the call holds the process's
// address-space lock for reading while it works, and a thread growing its
// heap (or mapping a file) meanwhile waits for the piece in hand, not for
// the whole region (8 MiB take milliseconds).
constexpr std::size_t cPopulatePiece = std::size_t(1) << 20;

std::size_t WholePages(std::size_t Bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (Bytes + page - 1) / page * page;
}

}  // namespace

void* PlatformMapPresentRegion(std::size_t Bytes) {
    if (Bytes == 0) return nullptr;
    const std::size_t bytes = WholePages(Bytes);
    void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    // A refusal (an older kernel, a memory limit reached half-way) leaves the
    // rest of the pages to come in on first use.
    auto* base = static_cast<char*>(region);
    for (std::size_t done = 0; done < bytes; done += cPopulatePiece)
        if (::madvise(base + done, std::min(cPopulatePiece, bytes - done), MADV_POPULATE_WRITE) != 0) break;
    return region;
}

void PlatformReleaseRegion(void* Region, std::size_t Bytes) {
    if (Region) ::munmap(Region, WholePages(Bytes));
}
