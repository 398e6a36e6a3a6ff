// A library loaded at run time with a thread-local block of its own: each
// thread that reaches it gets its block from malloc, 48 bytes, the size
// whose allocations the address sanitizer lays 64 bytes apart, one in 64 of
// them 16 bytes past a page's start. The block holds the only pointer to
// memory of the thread's own, which the leak check must find through it.
#include <cstring>

namespace {
struct TBlock {
    char* Own;
    char Rest[40];
};
[[gnu::tls_model("global-dynamic")]] thread_local TBlock Block;
}  // namespace

extern "C" [[gnu::visibility("default")]] void TouchThreadLocal() {
    if (!Block.Own) Block.Own = new char[100];
    std::memset(Block.Rest, 1, sizeof Block.Rest);
}
