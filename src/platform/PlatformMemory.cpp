#include "platform/PlatformMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The kernel's request that faults the pages of a range in for writing
// (Linux 5.14 on); older kernels refuse it and the pages come on first use.
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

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
    (void)::madvise(region, bytes, MADV_POPULATE_WRITE);
    return region;
}

void PlatformReleaseRegion(void* Region, std::size_t Bytes) {
    if (Region) ::munmap(Region, WholePages(Bytes));
}
