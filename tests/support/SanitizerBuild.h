#pragma once
// Whether this build runs under AddressSanitizer or ThreadSanitizer: the
// program then runs several times slower, and waits for slow work (a start
// of the program, a password hash) allow for that. They still end as soon as
// what they wait for has happened.

namespace zeltest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The longest wait for slow work: Ms, or six times that under a sanitizer.
constexpr int SlowWorkMs(int Ms) { return kSanitizerBuild ? 6 * Ms : Ms; }

}  // namespace zeltest
