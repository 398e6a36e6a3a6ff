#pragma once
// The render thread: waits until rendering is enabled, parks while the main
// thread holds the complete lock, throttles while the transport stands
// still, draws a frame under the rendering lock, presents it and keeps the
// frame statistics and the frame-rate limit. Its pacing rules are the free
// functions below, so they run on any clock.

#include "renderer_core/QMX_D3D_Renderer_ObjectLoader.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

class TQMX_D3D_Renderer;

// ---------------------------------------------------------------------------
// Pacing rules

// What the stopped-mode throttle looks at in one pass.
struct TQMX_StoppedModeInput {
    int64_t NowMS = 0;
    bool TransportStopped = false;
    bool TransportLoading = false;
    bool UnloadAll = false;
    bool LoaderIdle = false;
    bool NoObjectToLoad = false;
    int64_t LastStatusChangedMS = 0;
    bool PictureStandsStill = false;
    int32_t StoppedModeFPS = 1;
};

// Whether the transport stands still enough for the throttle: stopped, or
// paused with nothing in the scene loading or busy.
bool QMX_TransportStandsForThrottle(TMediaStatus Status, bool SceneLoadingOrBusy);

// One pass of the throttle: updates TimeForSlowSpeedRendering (0 = off) and
// answers true when the pass waited without being broken (the renderer is
// idle meanwhile). WaitForBreak waits the given ms for a break (true when
// broken).
bool QMX_StoppedModeThrottle(const TQMX_StoppedModeInput& In, int64_t& TimeForSlowSpeedRendering,
                             const std::function<bool(uint32_t WaitingTimeMS)>& WaitForBreak);

// Whether a throttled pass draws its frame. A standing picture whose inputs
// did not change since the last drawn frame is not drawn again: the swap
// chain and the offscreen picture keep showing it. Its inputs are looked at
// at the stopped-mode rate; a picture that may move on by itself (drawn
// objects, information texts, video, fades, objects still busy, frames
// handed to a waiting caller) is drawn at that rate as before. After a change a few frames more
// are drawn at that rate (what a change starts, such as a video frame after
// a jump, arrives a little later), and an unchanged picture is drawn again
// at the latest cStoppedPictureRefreshMS after the last.
constexpr int64_t cStoppedPictureRefreshMS = 10000;
constexpr int32_t cStoppedPictureSettleFrames = 3;
struct TQMX_StoppedFrameInput {
    bool Throttled = false;  // the stopped-mode wait ran out unbroken
    bool PictureMovesOnItsOwn = false;
    uint64_t InputsKey = 0;         // what feeds the picture, now
    bool FrameDrawn = false;        // a frame was drawn and shown since the window was last hidden or blocked
    int32_t FramesSinceChange = 0;  // frames drawn since the last one with changed inputs
    uint64_t DrawnInputsKey = 0;
    int64_t NowMS = 0;
    int64_t LastDrawnMS = 0;
};
bool QMX_StoppedFrameIsDue(const TQMX_StoppedFrameInput& In);

// How long a playing render thread waits before its next frame (0: the next
// refresh's frame is drawn as usual). A playing show whose last frames left
// the screen as it was (no present), whose picture does not move on its own
// and whose scene holds its evaluation for a stretch of play (no command
// begins, ends or fades in it) draws nothing new in that stretch: the thread
// sleeps until one refresh before the stretch ends, at most
// cPlayingStillWaitMS, or until a break (a status change, a jump, an
// exposure, the complete lock) or, looked for once a refresh, an edit, an
// update asked for or live input; then it draws a frame and looks again.
constexpr int64_t cPlayingStillWaitMS = 100;
struct TQMX_PlayingStillInput {
    bool Playing = false;
    bool FrameUnchanged = false;  // the last frame left the picture as presented
    int32_t UnchangedFrames = 0;  // frames in a row that did
    bool PictureMovesOnItsOwn = false;
    int64_t SceneHoldsMS = 0;  // play the scene's evaluation holds for after the last frame (ms)
    int64_t RefreshIntervalMS = 16;
};
int64_t QMX_PlayingStillWaitMS(const TQMX_PlayingStillInput& In);

// Mixes Value into a picture-inputs key.
inline uint64_t QMX_MixPictureKey(uint64_t Key, uint64_t Value) {
    return (Key ^ (Value + 0x9E3779B97F4A7C15ull + (Key << 6) + (Key >> 2))) * 0xFF51AFD7ED558CCDull;
}
// Mixes Size bytes at Data into a picture-inputs key.
inline uint64_t QMX_MixPictureKeyBytes(uint64_t Key, const void* Data, size_t Size) {
    const auto* bytes = static_cast<const unsigned char*>(Data);
    for (size_t at = 0; at < Size; at += 8) {
        uint64_t v = 0;
        std::memcpy(&v, bytes + at, std::min<size_t>(8, Size - at));
        Key = QMX_MixPictureKey(Key, v);
    }
    return Key;
}

// A head whose texture holds the picture of inputs unchanged since it was
// drawn is not drawn again while the show plays: the composition shows the
// texture as it is. Its inputs are known only when the visual output says
// that nothing of the head's objects may come out otherwise by itself; a
// draw that did not draw every object it was expected to (one busy, one
// not ready) leaves the head to be drawn again.
struct TQMX_HeadStillPicture {
    bool Valid = false;
    uint64_t Key = 0;
    // What the head's draw added to the frame's counts (added again while
    // the texture is shown as it is).
    int32_t Objects = 0, Triangles = 0, Textures = 0;
};
// Whether the head is shown as its texture holds it.
inline bool QMX_HeadPictureStill(const TQMX_HeadStillPicture& Last, bool KeyKnown, uint64_t Key) {
    return KeyKnown && Last.Valid && Last.Key == Key;
}
// After the head was drawn: what its texture holds now. ExpectedObjects is
// the number the visual output said it would draw, Objects the number drawn.
inline void QMX_HeadPictureDrawn(TQMX_HeadStillPicture& Last, bool KeyKnown, uint64_t Key, int32_t ExpectedObjects,
                                 int32_t Objects, int32_t Triangles, int32_t Textures) {
    Last.Valid = KeyKnown && ExpectedObjects == Objects;
    Last.Key = Key;
    Last.Objects = Objects;
    Last.Triangles = Triangles;
    Last.Textures = Textures;
}
// A head's inputs in this frame, taken before any head is drawn: Tracked
// for a plain head texture while the show plays (the others are drawn every
// frame), Known when the visual output knows all it reads (Key), with the
// number of objects it would draw.
struct TQMX_HeadFrameInputs {
    bool Tracked = false;
    bool Known = false;
    uint64_t Key = 0;
    int32_t Objects = 0;
};

// The frame's target as last presented: the key of its heads' pictures and
// of what the composition laid over them, when all of them were known.
struct TQMX_FramePresentedPicture {
    bool Valid = false;
    uint64_t Key = 0;
};
// A frame whose every head is shown as its texture holds it, composed as
// the presented one was (Key), changes nothing on the screen: it is neither
// composed nor presented, unless the presented picture may be gone (a
// window exposed, a present that failed).
inline bool QMX_FrameUnchanged(const TQMX_FramePresentedPicture& Presented, bool AllHeadsStill, bool CompositionKnown,
                               uint64_t Key, bool PresentedPictureLost) {
    return AllHeadsStill && CompositionKnown && !PresentedPictureLost && Presented.Valid && Presented.Key == Key;
}

// The frame statistics of the renderer, in microseconds of the
// high-performance timer.
struct TQMX_RenderFrameStatistics {
    // Also read by the main thread (a freeze's time-out starts from it).
    std::atomic<int64_t> RenderTime_FrameBegin{0};
    int64_t RenderTime_FrameBeginOld = 0;
    int64_t RenderTime_FrameBeginRendering = 0;
    int64_t RenderTime_FrameEnd = 0;
    int64_t RenderTime_FrameEndBehindPresent = 0;
    int64_t RenderTime_DrawingScene = 0;
    int64_t RenderTime_DrawingSceneTotal = 0;
    double RenderTimeAverage_DrawingScene = 10.0;
    double RenderTimeAverage_DrawingSceneAfterPresent = 0;
    double RenderTime_Intervall = 100000.0;
    double RenderTime_IntervallOld = 0;
    double RenderTime_Intervall_MS = 100.0;
    int32_t RenderTime_Intervall_MS_Int = 100;
    double RenderAverageIntervall = 100.0;
    float RenderTime_LastFPS = 0;
    float RenderAverageFPS = 0;
    float RenderMinFPS = 0;
    float RenderMaxFPS = 0;
    int64_t MinFPSResetTime = 0;
    int64_t MaxFPSResetTime = 0;
};

// Steps 7 and 9 to 10 of the present: averages, intervals, frame rates.
void QMX_UpdateFrameStatistics(TQMX_RenderFrameStatistics& S);

// The microsecond the frame-rate limit waits for: frame begin + interval - 1,
// or -1 without a limit or for a frame handed to an updated-and-waiting
// caller.
int64_t QMX_FrameRateLimitTarget(int64_t FrameBeginMicros, bool LimitEnabled, int32_t LimitIntervallMS,
                                 bool WaitedForUpdate);

// The next vertical blank after Now (µs) on a display whose blanks fall
// every Interval µs from Anchor on, shifted by OffsetLines of its Lines
// (at most one interval either way): what the raster wait waits for when
// the display reports no raster position of its own.
int64_t QMX_NextRasterTime(int64_t Now, int64_t Anchor, int64_t Interval, int32_t OffsetLines, int32_t Lines);

// ---------------------------------------------------------------------------

class TQMX_D3D_RenderTimerThread {
public:
    explicit TQMX_D3D_RenderTimerThread(TQMX_D3D_Renderer* AAssigned_Renderer);
    ~TQMX_D3D_RenderTimerThread();
    TQMX_D3D_RenderTimerThread(const TQMX_D3D_RenderTimerThread&) = delete;
    TQMX_D3D_RenderTimerThread& operator=(const TQMX_D3D_RenderTimerThread&) = delete;

    std::thread::id ThreadID() const { return FThreadID.load(); }

    TQMX_ManualResetEvent InActive_Because_CriticalSection_Complete_Event{true};
    TQMX_ManualResetEvent FRenderTimerForceARun_Event{false, true};
    TQMX_ManualResetEvent FRenderTimerEnabled_Event{false};
    TQMX_ManualResetEvent FRenderTimerIsInactive_Event{false};
    std::atomic<bool> Terminate_Signal{false};
    std::atomic<bool> Execute_Finished{true};
    // The playing-still waits run so far (tests, bench).
    std::atomic<uint64_t> PlayingStillWaits{0};

private:
    void Execute();
    void OnePass();
    void IdleOrBlocked(bool Blocked);
    bool StoppedFrameIsDue(bool Throttled, bool UpdatedAndWaiting, bool& Changed);
    // Whether the picture may come out otherwise by itself (drawn objects
    // aside): video, information texts, fades, loading, frames handed on.
    bool PictureMovesByItself(bool UpdatedAndWaiting) const;
    // The playing-still wait (QMX_PlayingStillWaitMS): true when it ran.
    bool PlayingStillWait(bool UpdatedAndWaiting);
    uint64_t PictureInputsKey() const;
    void DrawFrame();
    // The sleep until the next refresh with v-sync.
    void SleepUntilNextRefresh();
    void PresentAndStatistics();
    // The raster wait with v-sync: until the display's next vertical blank.
    void WaitForVerticalBlank();
    void CheckPriority();
    bool BeginRenderFrame();
    void FinishRenderFrame();
    void EndRenderFrame();
    void Internal_Present();

    TQMX_D3D_Renderer* FAssigned_Renderer;
    TQMX_ThreadPriorityKeeper FPriority{QStringLiteral("TQMX_D3D_RenderTimerThread")};
    // The rendering lock from a frame's begin to its end (held across
    // passes that drew no frame until the next one begins).
    TQMX_RenderingLock FFrameLock;
    int64_t FRasterAnchor = 0;
    bool FRasterClockLogged = false;
    bool FrameBegun = false;
    bool FrameFinishedSignalled = true;
    bool Presented = false;
    // The last frame left the picture on the screen as it was.
    bool FLastFrameUnchanged = false;
    bool WaitedForUpdate = false;
    // The last frame drawn in this visible, unblocked stretch: its inputs
    // and its time (master-clock ms); whether it took new video frames.
    bool FStoppedFrameDrawn = false;
    uint64_t FDrawnInputsKey = 0;
    int64_t FLastDrawnMS = 0;
    bool FLastFrameTookVideo = false;
    bool FLastFrameDrewObjects = true;
    int32_t FFramesSinceChange = 0;
    // Playing: unchanged frames in a row, and how long (ms of play) the
    // scene said its evaluation holds after the last one (0 after a wait:
    // a frame is drawn before the next).
    int32_t FPlayingUnchangedFrames = 0;
    int64_t FSceneHoldsMS = 0;
    std::atomic<std::thread::id> FThreadID{};
    std::thread FThread;
};
