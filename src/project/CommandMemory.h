#pragma once
// The memory of commands. A project holds up to hundreds of thousands of
// them, created one after the other as it is read: they are cut from large
// regions whose pages the system provides in one go, instead of a call into
// the general allocator and a page fault every few commands. A released
// command's block is taken again by the next command of its size. Once the
// last command is gone, regions beyond the first few megabytes go back to
// the system. Any thread may create and release commands.
//
// Blocks larger than the pool's largest, and every block in builds with the
// address sanitizer (so that it sees each command's lifetime), come from the
// general allocator.

#include <cstddef>

namespace command_memory {

// Room for an object of Bytes bytes, 16-byte aligned; throws std::bad_alloc
// when the system has none.
void* Allocate(std::size_t Bytes);
// Gives back a block of Allocate (Bytes as asked for; Block may be null).
void Release(void* Block, std::size_t Bytes) noexcept;

// Commands of about Bytes bytes are to come (a project about to be read):
// the room the pool lacks for them is made ready on the pool's own thread
// meanwhile, so that the thread creating them does not wait for it. One
// region at most, of the pool's largest size at most.
void PrepareFor(std::size_t Bytes);

// Has the pool's first region made ready on the pool's thread, when it has
// none yet (once the program is up): the first project's open then finds
// the pages of its first commands there, as every later open finds the
// regions the pool keeps, instead of waiting for them.
void PrepareFirstRegion();

// Commands created one after the other by the calling thread for one scope
// (a project's read): their blocks are cut from parts of the region of a few
// kilobytes each, taken from the pool under its lock once per part, not once
// per command. While a part is being cut, Usage counts all its room as
// blocks in use; the blocks it cut are counted when it is used up and when
// the scope ends, and the uncut rest of the last part goes back then. Blocks
// released meanwhile go back to the pool as ever. A scope inside one of the
// same thread adds nothing.
class THeldRun {
public:
    THeldRun();
    ~THeldRun();
    THeldRun(const THeldRun&) = delete;
    THeldRun& operator=(const THeldRun&) = delete;

private:
    alignas(std::max_align_t) unsigned char FPart[4 * sizeof(void*)];
    bool FOwns = false;
};

// What the pool holds: the bytes and the number of its regions, the blocks
// in use and the bytes of a region made ready ahead.
struct TUsage {
    std::size_t RegionBytes = 0;
    std::size_t Regions = 0;
    std::size_t BlocksInUse = 0;
    std::size_t SpareBytes = 0;
};
TUsage Usage();

}  // namespace command_memory
