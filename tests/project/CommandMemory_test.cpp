// The commands' memory pool: blocks of every size, their reuse, the regions
// given back once the last block goes, and threads that share the pool.

#include "project/CommandMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct TBlock {
    void* At;
    std::size_t Bytes;
    unsigned char Fill;
};

bool Pooled() {
    void* probe = command_memory::Allocate(64);
    const bool pooled = command_memory::Usage().RegionBytes > 0;
    command_memory::Release(probe, 64);
    return pooled;
}

// Every block still holds its own fill: no two blocks overlap.
void ExpectIntact(const std::vector<TBlock>& Blocks) {
    for (const TBlock& B : Blocks) {
        const auto* bytes = static_cast<const unsigned char*>(B.At);
        ASSERT_TRUE(std::all_of(bytes, bytes + B.Bytes, [&](unsigned char c) { return c == B.Fill; }))
            << B.Bytes << " bytes at " << B.At;
    }
}

TEST(CommandMemory, BlocksOfEverySizeAreAlignedAndApart) {
    std::vector<TBlock> blocks;
    // Sizes around the grain, up to past the pool's largest block.
    for (std::size_t bytes : {1u, 15u, 16u, 17u, 224u, 400u, 401u, 4096u, 8191u, 8192u, 8193u, 100000u})
        for (int k = 0; k < 40; ++k) {
            void* at = command_memory::Allocate(bytes);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % 16, 0u) << bytes;
            const auto fill = static_cast<unsigned char>(blocks.size() * 7 + 1);
            std::memset(at, fill, bytes);
            blocks.push_back({at, bytes, fill});
        }
    ExpectIntact(blocks);
    // Every other block goes and comes back with a new fill.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        command_memory::Release(blocks[i].At, blocks[i].Bytes);
        blocks[i].At = command_memory::Allocate(blocks[i].Bytes);
        blocks[i].Fill ^= 0xff;
        std::memset(blocks[i].At, blocks[i].Fill, blocks[i].Bytes);
    }
    ExpectIntact(blocks);
    for (const TBlock& B : blocks) command_memory::Release(B.At, B.Bytes);
    command_memory::Release(nullptr, 400);
}

TEST(CommandMemory, AReleasedBlockIsTakenAgainBySizeAndTheRegionsGoBackWithTheLast) {
    if (!Pooled()) GTEST_SKIP() << "commands use the general allocator in this build";
    const command_memory::TUsage before = command_memory::Usage();
    void* a = command_memory::Allocate(400);
    void* b = command_memory::Allocate(392);  // the same 16-byte class
    EXPECT_EQ(command_memory::Usage().BlocksInUse, before.BlocksInUse + 2);
    command_memory::Release(a, 400);
    EXPECT_EQ(command_memory::Allocate(385), a);
    command_memory::Release(a, 385);
    command_memory::Release(b, 392);

    // Far more than the kept regions hold, then all of it released.
    std::vector<void*> many(100000);
    for (void*& at : many) at = command_memory::Allocate(400);
    EXPECT_GT(command_memory::Usage().RegionBytes, std::size_t(32) << 20);
    for (void* at : many) command_memory::Release(at, 400);
    const command_memory::TUsage after = command_memory::Usage();
    EXPECT_EQ(after.BlocksInUse, before.BlocksInUse);
    // Regions go back only once no block at all is in use.
    if (before.BlocksInUse == 0) EXPECT_LE(after.RegionBytes, std::size_t(4) << 20);
    // What was kept is cut again.
    for (void*& at : many) {
        at = command_memory::Allocate(400);
        std::memset(at, 0x5a, 400);
    }
    for (void* at : many) command_memory::Release(at, 400);
}

// Blocks of a command's size, Bytes of them in all, as a read takes them.
constexpr std::size_t kReadBlock = 400;
std::vector<void*> allocateBytes(std::size_t Bytes) {
    std::vector<void*> blocks(Bytes / kReadBlock);
    for (void*& at : blocks) at = command_memory::Allocate(kReadBlock);
    return blocks;
}
void release(const std::vector<void*>& Blocks) {
    for (void* at : Blocks) command_memory::Release(at, kReadBlock);
}

// Room asked for ahead (a project about to be read) is one region made on
// the pool's thread; the blocks then come from it, not from regions made
// one after the other while they are cut.
TEST(CommandMemory, RoomPreparedAheadTakesTheBlocksOfARead) {
    if (!Pooled()) GTEST_SKIP() << "commands use the general allocator in this build";
    // More than the kept regions, all released: the pool cuts its kept
    // regions again from their start.
    release(allocateBytes(std::size_t(6) << 20));
    const command_memory::TUsage before = command_memory::Usage();
    if (before.BlocksInUse != 0) GTEST_SKIP() << "blocks of another test are in use";

    // The most made ready at once: the next regions are made while it is cut.
    constexpr std::size_t kMore = std::size_t(2) << 20;
    command_memory::PrepareFor(before.RegionBytes + kMore);
    for (int i = 0; i < 500 && command_memory::Usage().SpareBytes < kMore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(command_memory::Usage().SpareBytes, kMore);
    // Room that is there already asks for nothing more.
    command_memory::PrepareFor(before.RegionBytes);
    EXPECT_GE(command_memory::Usage().SpareBytes, kMore);

    const std::vector<void*> read = allocateBytes(before.RegionBytes + kMore - (std::size_t(1) << 20));
    EXPECT_EQ(command_memory::Usage().Regions, before.Regions + 1);
    release(read);
}

// The regions made ready for an announced read stop at what its commands
// lack: the last one is not made ready far beyond them (its pages would be
// taken from the system while the read goes on).
TEST(CommandMemory, RegionsMadeReadyForAReadStopAtWhatItLacks) {
    if (!Pooled()) GTEST_SKIP() << "commands use the general allocator in this build";
    const auto spareMade = [] {
        for (int i = 0; i < 500 && command_memory::Usage().SpareBytes == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return command_memory::Usage().SpareBytes;
    };
    release(allocateBytes(std::size_t(6) << 20));
    const command_memory::TUsage before = command_memory::Usage();
    if (before.BlocksInUse != 0) GTEST_SKIP() << "blocks of another test are in use";

    constexpr std::size_t kMB = std::size_t(1) << 20;
    // 3 MiB more than the pool holds: a region of at least 2 MiB comes ready
    // (or one left from before is there), and the one made ready once it is
    // begun holds at most the 1 MiB left, not twice the one before.
    command_memory::PrepareFor(before.RegionBytes + 3 * kMB);
    const std::size_t first = spareMade();
    ASSERT_GE(first, 2 * kMB);
    const std::vector<void*> read = allocateBytes(before.RegionBytes + kMB);
    EXPECT_EQ(command_memory::Usage().Regions, before.Regions + 1);
    const std::size_t next = spareMade();
    EXPECT_GT(next, 0u);
    EXPECT_LE(next, kMB);
    release(read);
}

// The first region made ready ahead (once the program is up) is the one the
// first block is cut from, not one made on the spot while the block waits.
TEST(CommandMemory, AFirstRegionMadeAheadTakesTheFirstBlocks) {
    if (command_memory::Usage().RegionBytes != 0) GTEST_SKIP() << "the pool was used in this process already";
    command_memory::PrepareFirstRegion();
    for (int i = 0; i < 500 && command_memory::Usage().SpareBytes == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::size_t prepared = command_memory::Usage().SpareBytes;
    if (prepared == 0 && command_memory::Usage().RegionBytes == 0) {
        // The address sanitizer's builds hand out every block from the
        // general allocator, and prepare nothing.
        void* probe = command_memory::Allocate(64);
        const bool pooled = command_memory::Usage().RegionBytes > 0;
        command_memory::Release(probe, 64);
        ASSERT_FALSE(pooled) << "no region was made ready";
        GTEST_SKIP() << "commands use the general allocator in this build";
    }
    EXPECT_GE(prepared, std::size_t(2) << 20);
    void* first = command_memory::Allocate(64);
    EXPECT_EQ(command_memory::Usage().Regions, 1u);
    EXPECT_EQ(command_memory::Usage().RegionBytes, prepared);
    command_memory::Release(first, 64);
}

// A read's run cuts its blocks from parts of the region: they are apart
// from every other thread's, counted once the run ends, and the uncut rest
// of its last part is cut next. Blocks released before the run counted them
// (more than the kept regions hold) give no region back under the run.
TEST(CommandMemory, ARunCutsApartFromOtherThreadsAndCountsItsBlocksAtTheEnd) {
    if (!Pooled()) GTEST_SKIP() << "commands use the general allocator in this build";
    const std::size_t inUseBefore = command_memory::Usage().BlocksInUse;
    std::vector<TBlock> runBlocks;
    {
        const command_memory::THeldRun run;
        const command_memory::THeldRun inner;  // adds nothing
        std::thread other([] {
            std::vector<TBlock> blocks;
            for (int k = 0; k < 3000; ++k) {
                const std::size_t bytes = 16 + std::size_t(k * 53 % 700);
                void* at = command_memory::Allocate(bytes);
                std::memset(at, 0xa5, bytes);
                blocks.push_back({at, bytes, 0xa5});
            }
            ExpectIntact(blocks);
            for (const TBlock& B : blocks) command_memory::Release(B.At, B.Bytes);
        });
        // Released again at once, beyond the kept regions.
        for (int k = 0; k < 20000; ++k) command_memory::Release(command_memory::Allocate(400), 400);
        for (int k = 0; k < 3000; ++k) {
            const std::size_t bytes = 16 + std::size_t(k * 31 % 900);
            void* at = command_memory::Allocate(bytes);
            const auto fill = static_cast<unsigned char>(k % 200 + 1);
            std::memset(at, fill, bytes);
            runBlocks.push_back({at, bytes, fill});
        }
        other.join();
        ExpectIntact(runBlocks);
        // The run's last blocks and the rest of its part: more than a part
        // holds, so that the last part is cut after the other thread ended
        // (one it cut behind keeps its rest).
        for (int k = 0; k < 3; ++k) {
            runBlocks.push_back({command_memory::Allocate(8000), 8000, 0x11});
            std::memset(runBlocks.back().At, 0x11, 8000);
        }
    }
    EXPECT_EQ(command_memory::Usage().BlocksInUse, inUseBefore + runBlocks.size());
    // A size no free block has: cut where the run stopped.
    void* next = command_memory::Allocate(8000);
    EXPECT_EQ(next, static_cast<char*>(runBlocks.back().At) + 8000);
    command_memory::Release(next, 8000);
    ExpectIntact(runBlocks);
    for (const TBlock& B : runBlocks) command_memory::Release(B.At, B.Bytes);
    EXPECT_EQ(command_memory::Usage().BlocksInUse, inUseBefore);
}

TEST(CommandMemory, ThreadsShareThePool) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::vector<TBlock> blocks;
            for (int round = 0; round < 20; ++round) {
                for (int k = 0; k < 500; ++k) {
                    const std::size_t bytes = 16 + std::size_t((k * 37 + t) % 600);
                    void* at = command_memory::Allocate(bytes);
                    const auto fill = static_cast<unsigned char>(t * 50 + k % 50);
                    std::memset(at, fill, bytes);
                    blocks.push_back({at, bytes, fill});
                }
                ExpectIntact(blocks);
                // Half of them go, the others stay into the next round.
                std::vector<TBlock> kept;
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    if (i % 2 == std::size_t(round % 2))
                        command_memory::Release(blocks[i].At, blocks[i].Bytes);
                    else
                        kept.push_back(blocks[i]);
                }
                blocks.swap(kept);
            }
            for (const TBlock& B : blocks) command_memory::Release(B.At, B.Bytes);
        });
    for (std::thread& T : threads) T.join();
}

}  // namespace
