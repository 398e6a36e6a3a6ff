// The model check helper: imports one model file exactly as the renderer-tools
// library does, in a process of its own, so that an importer that aborts,
// loops or runs out of memory on a damaged file ends only this process.
//   ZEL_Renderer_Tools_ModelCheck <model file>
// Exit code 0: the file imports cleanly. 3: it does not, the reason is the
// last line on standard output. Any other end (a signal) is the importer's.
#include "renderer_tools/ZEL_Renderer_Tools_ModelImport.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>

namespace {

void Limit(int Resource, rlim_t Value) {
    rlimit limit{Value, Value};
    setrlimit(Resource, &limit);
}

// An importer that asks for more memory than the bound ends the check here,
// saying which bound it met (an allocation failing elsewhere is reported as
// whatever the importer makes of it). The line is made before the bound can
// be met: the handler allocates nothing.
std::string g_memoryReason;

void OutOfMemory() {
    std::fputs(g_memoryReason.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    // Ends with the thread that started it; leaves no core file behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, rlim_t(ZEL_RendererTools_ModelCheckSeconds));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)
    Limit(RLIMIT_AS, rlim_t(ZEL_RendererTools_ModelCheckMaxBytes()));
#endif
#else
    Limit(RLIMIT_AS, rlim_t(ZEL_RendererTools_ModelCheckMaxBytes()));
#endif
#endif
    if (argc != 2) {
        std::printf("usage: ZEL_Renderer_Tools_ModelCheck <model file>\n");
        return 3;
    }
    g_memoryReason = ZEL_RendererTools_ModelCheckMemoryReason();
    std::set_new_handler(&OutOfMemory);
    std::string reason;
    if (!ZEL_RendererTools_PrecheckModelFile(argv[1], reason) || !ZEL_RendererTools_ImportModel(argv[1], reason)) {
        std::printf("%s\n", reason.c_str());
        std::fflush(stdout);
        _exit(3);
    }
    // The scene is not freed: the process ends here.
    _exit(0);
}
