// Scope guards of the renderer's locks. A guard takes its lock when it is
// made (or later with Lock/TryLock) and gives it back when it goes out of
// scope, on every way out, a return or an exception alike; Unlock gives it
// back earlier. A guard holds at most one entry of its lock, moves and does
// not copy; a null renderer takes nothing and owns nothing.
#pragma once

#include <cstdint>
#include <utility>

class TQMX_D3D_Renderer;

// The rendering lock (a frame holds it from its begin to its end; a setter
// that must not change state under a frame takes it).
class TQMX_RenderingLock {
public:
    static constexpr uint32_t cNoTimeOut = 0xFFFFFFFFu;

    TQMX_RenderingLock() = default;
    // Waits at most TimeOutMS (cNoTimeOut: as long as it takes); OwnsLock
    // tells whether it was taken.
    explicit TQMX_RenderingLock(TQMX_D3D_Renderer* Renderer, uint32_t TimeOutMS = cNoTimeOut) {
        TryLock(Renderer, TimeOutMS);
    }
    ~TQMX_RenderingLock() { Unlock(); }
    TQMX_RenderingLock(const TQMX_RenderingLock&) = delete;
    TQMX_RenderingLock& operator=(const TQMX_RenderingLock&) = delete;
    TQMX_RenderingLock(TQMX_RenderingLock&& Other) noexcept : FRenderer(std::exchange(Other.FRenderer, nullptr)) {}
    TQMX_RenderingLock& operator=(TQMX_RenderingLock&& Other) noexcept {
        if (this != &Other) {
            Unlock();
            FRenderer = std::exchange(Other.FRenderer, nullptr);
        }
        return *this;
    }

    // Gives back what it holds, then takes Renderer's lock; true when taken.
    bool TryLock(TQMX_D3D_Renderer* Renderer, uint32_t TimeOutMS = cNoTimeOut);
    void Unlock();
    bool OwnsLock() const { return FRenderer != nullptr; }
    explicit operator bool() const { return OwnsLock(); }

private:
    TQMX_D3D_Renderer* FRenderer = nullptr;
};

// The complete lock (the main thread's alone: it parks the render and loader
// threads). Entered off the main thread it logs the refusal and owns nothing.
class TQMX_CompleteLock {
public:
    TQMX_CompleteLock() = default;
    explicit TQMX_CompleteLock(TQMX_D3D_Renderer* Renderer) { Lock(Renderer); }
    ~TQMX_CompleteLock() { Unlock(); }
    TQMX_CompleteLock(const TQMX_CompleteLock&) = delete;
    TQMX_CompleteLock& operator=(const TQMX_CompleteLock&) = delete;

    // Gives back what it holds, then enters Renderer's complete lock; true
    // when it holds it (on the main thread).
    bool Lock(TQMX_D3D_Renderer* Renderer);
    void Unlock();
    bool OwnsLock() const { return FRenderer != nullptr; }

private:
    TQMX_D3D_Renderer* FRenderer = nullptr;
};
