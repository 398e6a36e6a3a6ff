#pragma once

// Leaves what the current thread allocates while one lives out of the leak
// check of an AddressSanitizer build; elsewhere it does nothing. It is held
// only around a probe of code that is not ours and that we cannot mend: the
// filter scan makes one element of every installed factory, and the device
// probe asks every provider, and some plug-ins keep what their element's or
// probe's set-up allocated. The plug-ins are stripped, so no function of
// theirs could name these allocations in a suppression file, and the library
// functions they call are the ones our own code calls. What our code makes
// outside the probe, and what any other thread allocates meanwhile, is
// checked as ever.

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_LEAK_CHECK 1
#endif
#endif

#ifdef ZEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

class TLeakCheckPause {
public:
#ifdef ZEL_LEAK_CHECK
    TLeakCheckPause() { __lsan_disable(); }
    ~TLeakCheckPause() { __lsan_enable(); }
#else
    // Not trivial, so that a pause held for its scope is no unused variable.
    TLeakCheckPause() {}   // NOLINT(modernize-use-equals-default)
    ~TLeakCheckPause() {}  // NOLINT(modernize-use-equals-default)
#endif
    TLeakCheckPause(const TLeakCheckPause&) = delete;
    TLeakCheckPause& operator=(const TLeakCheckPause&) = delete;
};

// Leaves one heap object, and what it alone points to, out of the leak check
// of an AddressSanitizer build: one that a library keeps and never frees,
// handed to us where we can name it. Does nothing elsewhere.
inline void LeakCheckIgnore(const void* Object) {
#ifdef ZEL_LEAK_CHECK
    __lsan_ignore_object(Object);
#else
    (void)Object;
#endif
}
