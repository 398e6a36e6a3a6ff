/*
 * Decides at build time for sanitizer builds, and otherwise by looking up the sanitizers' entry
 * points in the running process.
 */
#include "platform/PlatformDeepBind.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_SANITIZER_BUILD 1
#endif
#endif

bool PlatformDeepBindPossible() {
#ifdef ZEL_SANITIZER_BUILD
    return false;
#else
    // A sanitizer's run time may also come from elsewhere than this build.
    for (const char* runtime : {"__asan_init", "__tsan_init", "__msan_init"})
        if (dlsym(RTLD_DEFAULT, runtime)) return false;
    // The kernel sets AT_SECURE for instance for set-user-ID programs.
    return getauxval(AT_SECURE) == 0;
#endif
}
