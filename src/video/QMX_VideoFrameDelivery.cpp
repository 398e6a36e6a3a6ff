/*
 * Judges whether a video is in sync or late, and brings decoded frames into destination textures
 * on the GPU. The free functions at the top work only on the records passed in. The copier records
 * a copy or a drawing into a command list, submits it with a fence value, and holds the list and
 * the frame's memory until Retire finds that value reached; it needs SetDevice first. Two
 * process-wide lists remember which textures hold opaque pictures and in what order textures were
 * written. A locked list of scene objects supplies the textures to draw into.
 */
#include "video/QMX_VideoFrameDelivery.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "video/QMX_VideoEngineLog.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>

// Tests run from the cheap exemptions to the buffer check, and the first that applies decides. A
// player without the clock, or a position outside the command's range, counts as in sync because
// no frame is due there. Otherwise the position must lie within the back buffers' times: with Min
// 400000 and Max 800000, position 600000 is in sync and 900000 is not, unless the stream ended at
// or before 900000.
bool VideoPlayerInSync(const TQMX_VideoInSyncInput& In) {
    if (!In.UsesClock) return true;
    const int64_t S = In.ShiftedStreamPosition;
    if (S <= In.Position_Anfang) return true;
    // An open end (0) is no end: the frame is judged like any other.
    if (In.Position_Ende > 0 && S >= In.Position_Ende) return true;
    if (In.OutsideCommand) return true;
    // While the multibuffer is still filling, a position before its end cannot be relied on to
    // have its sample yet, so the player reports out of sync whatever the back buffer times say.
    if (In.MultibufferFillingNotFinished && S < In.MultibufferActualEndPosition) return false;
    // Each side has a substitute for the frame that cannot exist: past the end of the stream no
    // later frame comes, and before the first frame no earlier one. Negative frame times mean
    // unset and never satisfy a side.
    const bool BelowMax = (In.BackbufferFrameTime_Max >= 0 && S <= In.BackbufferFrameTime_Max) ||
                          (In.EndOfStreamTime > 0 && S >= In.EndOfStreamTime);
    const bool AboveMin = (In.BackbufferFrameTime_Min >= 0 && S >= In.BackbufferFrameTime_Min) ||
                          (In.FirstFramePosition >= 0 && S <= In.FirstFramePosition);
    return BelowMax && AboveMin;
}

// Measures how far the wanted position is from the frame shown, in milliseconds of real time, and
// then decides whether the player is late. A live source has no timetable, so it gets the
// untouched default record. For the multibuffer no delay is computed here.
TQMX_FrameDelay VideoFrameDelay(const TQMX_FrameDelayInput& In) {
    TQMX_FrameDelay D;
    if (In.LiveSource) return D;
    // A rate of 0 (or an unset one) counts as normal speed.
    const double r = In.PlaybackRate > 0.0 ? In.PlaybackRate : 1.0;
    // Positions count 100 ns units, 10000 to the millisecond. Both steps cut towards zero, so
    // 19999 gives 1 ms and -19999 gives -1 ms.
    const auto ms = [](double Units) { return int64_t(std::trunc(Units)) / 10000; };
    const int64_t p = In.PositionSoll;
    if (!In.Multibuffer) {
        if (In.RenderedNewFrame) {
            // Dividing by the rate turns stream time into real time: a wanted position 200000
            // units past the frame's start is 20 ms at rate 1 and 10 ms at rate 2.
            D.DelayMS = ms(std::round(double(p - In.ActualStartTime) / r));
        } else {
            // Without a new frame the delay counts from the last position drawn, so it grows while
            // the picture stands still.
            D.DelayMS = ms(std::round(double(p - In.LastRenderedPosition) / r));
            // A running player waits for the start of the frame it holds, a paused one for that
            // frame's end. The extra millisecond puts the paused case past the end: 50000 units
            // left give 5 + 1 = 6 ms.
            D.NextFrameDistanceMS = In.Running ? ms(std::round(double(In.ActualStartTime - p) / r))
                                               : ms(std::trunc(double(In.ActualEndTime - p) / r)) + 1;
        }
        // After the last frame the position may run on without a frame being missed, so this must
        // come before the lateness test.
        if (In.EndOfStream) D.DelayMS = 0;
    }
    if (In.Running) {
        // Two limits apply: one raster period, only for players that wait for updates, and 95
        // percent of the frame duration. With 400000 units per frame the second limit is 38 ms, so
        // 39 ms is late and 37 ms is not.
        const bool Late = (In.WaitsForUpdates && double(D.DelayMS) > In.AvgRasterTimeMS) ||
                          D.DelayMS > ms(std::trunc(0.95 * double(In.FrameTimeDeltaSoll)));
        if (Late) {
            D.Delayed = true;
            D.CanWaitForNextFrame = false;
            // More than two seconds is reported separately from ordinary lateness; it is only set
            // for a running player that is already late.
            D.Behind = D.DelayMS > 2000;
        }
    }
    return D;
}

// Builds the status text in the order format, frame rates, position, range and delay; the frame
// counters are put in front at the end because they lead the line.
QString VideoRenderInfoStr(const TQMX_VideoRenderInfoInput& In) {
    const auto f = [](double Value, int Decimals) { return FloatToStrTrim(float(Value), true, Decimals, true); };
    QString s = u'[' + QString::number(In.VideoWidth) + u'x' + QString::number(In.VideoHeight) + QStringLiteral(", ") +
                In.VideoFormat;
    if (!In.TextureFormat.isEmpty())
        s += QStringLiteral(" tex[") + QString::number(In.TextureWidth) + u'x' + QString::number(In.TextureHeight) +
             QStringLiteral(", ") + In.TextureFormat + u']';
    if (In.Stereo3D) s += QStringLiteral(", 3D");
    s += u']';
    if (!In.Multibuffer) s += u' ' + f(In.FrameTimeDeltaMS, 2) + QStringLiteral("ms");
    s += QStringLiteral(" FPS: ") + f(In.FPSIs, 3) + QStringLiteral(" (") + f(In.FPSSoll, 3) + u')';
    // Carries its own line break, so it can be appended to either the normal or the live text; it
    // is empty without a multibuffer.
    const QString buffer =
        In.Multibuffer ? QStringLiteral("\r\n ") + MSToTimeStr(In.ReadPosMS) + QStringLiteral(" [MB: ") +
                             MSToTimeStr(In.MinPosMS) + QStringLiteral("..") + MSToTimeStr(In.MaxPosMS) +
                             QStringLiteral(" T") + QString::number(In.SamplesTotal) + QStringLiteral(" U") +
                             QString::number(In.SamplesUsed) + QStringLiteral(" R") + QString::number(In.ReadIndex) +
                             QStringLiteral(" W") + QString::number(In.AddIndex) + u']'
                       : QString();
    if (!In.LiveSource) {
        s += In.Multibuffer ? buffer : QStringLiteral("\r\n ") + MSToTimeStr(In.ActualStartTimeMS);
        if (In.PlayFromMS > 0 || In.PlayToMS > 0) {
            s += QStringLiteral(" [");
            if (In.PlayFromMS > 0) s += QStringLiteral("from: ") + MSToTimeStr(In.PlayFromMS);
            if (In.PlayToMS > 0) s += QStringLiteral(" to: ") + MSToTimeStr(In.PlayToMS);
            s += u']';
        }
        // A distance other than 0 means the next frame is still to come, and then a delay would
        // say nothing useful.
        if (In.Delay.NextFrameDistanceMS == 0)
            s += QStringLiteral(" Delay: ") + QString::number(In.Delay.DelayMS) + QStringLiteral("ms");
        if (!In.Multibuffer) {
            if (In.Delay.Behind) s += QStringLiteral(" Behind!");
            if (In.Delay.Delayed) s += QStringLiteral(" Delayed!");
        }
    } else {
        s += QStringLiteral(" Live") + buffer;
    }
    return (In.Idled ? QStringLiteral("Idle ") : QString()) + u'#' + QString::number(In.FrameNr) +
           QStringLiteral(" (") + QString::number(In.FramesDropped) + QStringLiteral(")  ") + s;
}

// A delivery may be skipped only if nothing that shapes the picture has changed since
// VideoDeliveryFinish stored its state. A failed delivery is never idle, so the same position is
// tried again on the next call.
bool VideoDeliveryIsIdle(const TQMX_VideoDeliveryState& State, bool NewFrameReady, bool FullRepaint,
                         int64_t PositionSoll, int MultibufferChangedTag) {
    return State.Last_ActualStreamFrameRenderedOK && !NewFrameReady && !FullRepaint &&
           PositionSoll == State.Last_ActualStreamPositionSoll &&
           MultibufferChangedTag == State.Last_MultibufferChangedTag;
}

// Must get the same position and tag that VideoDeliveryIsIdle is asked about. They are stored
// after a failure too, since the result flag alone forces the retry.
void VideoDeliveryFinish(TQMX_VideoDeliveryState& State, HRESULT Result, int64_t PositionSoll,
                         int MultibufferChangedTag) {
    State.Last_ActualStreamFrameRenderedOK = !Failed(Result);
    State.Last_ActualStreamPositionSoll = PositionSoll;
    State.Last_MultibufferChangedTag = MultibufferChangedTag;
}

// --- copier

TQMX_VideoFrameCopier::~TQMX_VideoFrameCopier() {
    // The GPU may still read the frames' memory and the lists, so the copier waits before its
    // members are destroyed.
    Flush(5000);
    // A flush that did not end (a lost device) leaves the lists: nothing
    // runs on them any more.
    std::vector<std::function<void()>> Held;
    {
        // The callbacks are moved out under the lock and run after it is released, so none of them
        // runs while the copier is locked.
        std::lock_guard Guard(FLock);
        for (TInFlight& F : FInFlight)
            if (F.Keep) Held.push_back(std::move(F.Keep));
        FInFlight.clear();
    }
    for (auto& K : Held) K();
}

HRESULT TQMX_VideoFrameCopier::SetDevice(const zelgpu::TGpuDevicePtr& Device) {
    {
        std::lock_guard Guard(FLock);
        if (FDevice == Device) return S_OK;
    }
    // Runs without FLock held, because Flush and the Retire inside it take that lock themselves.
    Flush(5000);
    std::vector<std::function<void()>> Held;
    std::lock_guard Guard(FLock);
    for (TInFlight& F : FInFlight)
        if (F.Keep) Held.push_back(std::move(F.Keep));
    FInFlight.clear();
    for (auto& K : Held) K();
    // Lists, frame textures, queue and fence all belong to the old device and cannot be used with
    // the new one.
    FFreeLists.clear();
    FSource.Reset();
    FQueue.reset();
    FFence.reset();
    // Has to match the new fence, which starts at 0; a count kept from the old device would make
    // Flush wait for a value that was never submitted.
    FFenceValue = 0;
    FDevice = Device;
    // A null device is a valid way to shut the copier down: CopyFrame and DrawFrame then answer
    // E_UNEXPECTED for real work.
    if (!Device) return S_OK;
    zelgpu::TGpuCommandQueueDesc Desc;
    Desc.Type = zelgpu::TGpuCommandListType::Direct;
    HRESULT hr = Device->CreateCommandQueue(Desc, FQueue);
    if (Failed(hr)) return hr;
    FQueue->SetName((FName + QStringLiteral(".CopyQueue")).toStdString());
    return Device->CreateFence(0, 0, FFence);
}

// Collects what the GPU has finished: with a completed value of 7, entries 5 to 7 are recycled and
// 8 stays. Only here does a submitted allocator return to the free lists, since resetting one that
// is still executing is not allowed. Erasing the entry also lets go of its descriptor heap and
// replaced resources. The frames' callbacks run after the lock is released.
void TQMX_VideoFrameCopier::Retire() {
    std::vector<std::function<void()>> Done;
    {
        std::lock_guard Guard(FLock);
        if (!FFence) return;
        const uint64_t Completed = FFence->GetCompletedValue();
        for (auto It = FInFlight.begin(); It != FInFlight.end();) {
            if (It->FenceValue <= Completed) {
                if (It->Keep) Done.push_back(std::move(It->Keep));
                FFreeLists.emplace_back(It->Allocator, It->List);
                It = FInFlight.erase(It);
            } else {
                ++It;
            }
        }
    }
    for (auto& D : Done) D();
}

// Makes the copier's queue wait, not the calling thread. It affects only work submitted
// afterwards, so it must come before the copy or drawing that depends on the fence.
HRESULT TQMX_VideoFrameCopier::WaitOnGpu(zelgpu::TGpuFence* Fence, uint64_t Value) {
    std::lock_guard Guard(FLock);
    if (!FQueue || !Fence) return E_UNEXPECTED;
    return FQueue->Wait(Fence, Value);
}

// The opposite direction to WaitOnGpu: Queue is held until the copier's submitted work is done.
// S_FALSE means there was nothing to wait for.
HRESULT TQMX_VideoFrameCopier::OrderBefore(zelgpu::TGpuCommandQueue* Queue) const {
    std::lock_guard Guard(FLock);
    if (!Queue || !FFence) return S_FALSE;
    // The value submitted (not the one counted): a wait for a signal nobody
    // was asked for would hold the other queue's work.
    const uint64_t Value = FFence->SubmittedValue();
    if (Value == 0 || FFence->GetCompletedValue() >= Value) return S_FALSE;
    return Queue->Wait(FFence.get(), Value);
}

// Finished entries still count until the next Retire.
int TQMX_VideoFrameCopier::InFlight() const {
    std::lock_guard Guard(FLock);
    return int(FInFlight.size());
}

namespace {
// The raw pointer is the search key and the weak reference tells whether that texture still
// exists; the list keeps no texture alive.
struct TOpaqueDestinations {
    std::mutex Lock;
    std::vector<std::pair<const zelgpu::TGpuResource*, std::weak_ptr<zelgpu::TGpuResource>>> Held;
};
// One list for the whole process, shared by every copier and created on first use.
TOpaqueDestinations& OpaqueDestinations() {
    static TOpaqueDestinations D;
    return D;
}
}  // namespace

// Adds or removes the opaque mark of each texture; marking twice leaves one entry and unmarking an
// unknown texture does nothing.
void QMX_MarkVideoDestinations(const std::vector<zelgpu::TGpuResourcePtr>& Destinations, bool Opaque) {
    TOpaqueDestinations& D = OpaqueDestinations();
    std::lock_guard Guard(D.Lock);
    // Dropping dead entries first keeps a new texture at a reused address from inheriting the old
    // one's mark.
    std::erase_if(D.Held, [](const auto& E) { return E.second.expired(); });
    for (const zelgpu::TGpuResourcePtr& Dest : Destinations) {
        if (!Dest) continue;
        const auto It =
            std::find_if(D.Held.begin(), D.Held.end(), [&](const auto& E) { return E.first == Dest.get(); });
        if (Opaque && It == D.Held.end()) D.Held.emplace_back(Dest.get(), Dest);
        if (!Opaque && It != D.Held.end()) D.Held.erase(It);
    }
}

bool QMX_VideoDestinationOpaque(const zelgpu::TGpuResource* Texture) {
    if (!Texture) return false;
    TOpaqueDestinations& D = OpaqueDestinations();
    std::lock_guard Guard(D.Lock);
    // A texture made where a gone one was is not the one marked.
    return std::any_of(D.Held.begin(), D.Held.end(),
                       [&](const auto& E) { return E.first == Texture && !E.second.expired(); });
}

namespace {
struct TWrittenDestination {
    const zelgpu::TGpuResource* Texture = nullptr;
    std::weak_ptr<zelgpu::TGpuResource> Held;
    uint64_t Serial = 0;
};
// Serial is shared by all textures, so a texture's value shows that it changed, not how often:
// writing A, B and A again leaves A at 3 and B at 2.
struct TWrittenDestinations {
    std::mutex Lock;
    uint64_t Serial = 0;
    std::vector<TWrittenDestination> Held;
};
TWrittenDestinations& WrittenDestinations() {
    static TWrittenDestinations D;
    return D;
}
}  // namespace

// Gives each non-null texture in the list the next serial number, adding textures not seen before.
void QMX_CountVideoDestinationWrites(const std::vector<zelgpu::TGpuResourcePtr>& Destinations) {
    TWrittenDestinations& D = WrittenDestinations();
    std::lock_guard Guard(D.Lock);
    std::erase_if(D.Held, [](const TWrittenDestination& E) { return E.Held.expired(); });
    for (const zelgpu::TGpuResourcePtr& Dest : Destinations) {
        if (!Dest) continue;
        const auto It = std::find_if(D.Held.begin(), D.Held.end(),
                                     [&](const TWrittenDestination& E) { return E.Texture == Dest.get(); });
        if (It != D.Held.end())
            It->Serial = ++D.Serial;
        else
            D.Held.push_back(TWrittenDestination{Dest.get(), Dest, ++D.Serial});
    }
}

// Answers the serial of the last counted write, or 0 for a null, unknown or destroyed texture.
// Counted writes start at 1, so 0 is never a real one.
uint64_t QMX_VideoDestinationWrites(const zelgpu::TGpuResource* Texture) {
    if (!Texture) return 0;
    TWrittenDestinations& D = WrittenDestinations();
    std::lock_guard Guard(D.Lock);
    // A texture made where a gone one was is not the one written.
    const auto It = std::find_if(D.Held.begin(), D.Held.end(), [&](const TWrittenDestination& E) {
        return E.Texture == Texture && !E.Held.expired();
    });
    return It != D.Held.end() ? It->Serial : 0;
}

// DrawFrame marks its destinations by this answer; a method that is not drawn, or is 0 or 6, does
// not count as opaque.
bool VideoColourMethodOpaque(int Method) { return VideoColourMethodDrawn(Method) && Method != 0 && Method != 6; }

// Copies the planes unchanged into every destination with one command list. Keep is taken over
// only on success, or run at once when there are no destinations. If it is still set after the
// call, the copier does not hold the frame and the callback remains the caller's.
HRESULT TQMX_VideoFrameCopier::CopyFrame(const TQMX_VideoUploadImage& Upload, const TQMX_VideoFrameLayout& Layout,
                                         const std::vector<zelgpu::TGpuResourcePtr>& Destinations,
                                         std::function<void()>& Keep) {
    // Stands before the lock because Retire takes it too; it also frees lists for NextList to
    // reuse.
    Retire();
    if (!Upload.Buffer || !Layout.Valid()) return E_POINTER;
    if (Destinations.empty()) {
        // Nothing to copy into: the frame's memory goes back at once.
        std::function<void()> Done = std::move(Keep);
        Keep = nullptr;
        if (Done) Done();
        return S_FALSE;
    }
    std::lock_guard Guard(FLock);
    if (!FDevice || !FQueue || !FFence) return E_UNEXPECTED;
    // The planes as decoded: no colour with alpha 1.
    QMX_MarkVideoDestinations(Destinations, false);
    zelgpu::TGpuCommandAllocatorPtr Allocator;
    zelgpu::TGpuGraphicsCommandListPtr List;
    HRESULT hr = NextList(Allocator, List);
    if (Failed(hr)) return hr;
    for (const zelgpu::TGpuResourcePtr& Dest : Destinations) {
        if (!Dest) continue;
        const zelgpu::TGpuResourceDesc D = Dest->GetDesc();
        // A planar texture takes luma and chroma, any other the first plane.
        const int Planes = zelgpu::IsPlanarFormat(D.Format) ? 2 : 1;
        zelgpu::TGpuResourceTransitionBarrier B;
        // Destinations must be in the pixel shader state when the list runs. Each is moved to the
        // copy state and back, so that readers find it as before.
        B.pResource = Dest.get();
        B.StateBefore = zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        B.StateAfter = zelgpu::GPU_RESOURCE_STATE_COPY_DEST;
        List->ResourceBarrier(1, &B);
        for (int p = 0; p < Planes && p < Layout.Planes; ++p) {
            zelgpu::TGpuPlacedSubresourceFootprint Fp;
            uint32_t Rows = 0;
            uint64_t RowBytes = 0;
            // Asked for the texture's own row size and row count; offset and pitch are then
            // replaced by those of the frame in the upload buffer. Chroma has half the rows,
            // rounded up: 1081 luma rows give 541.
            FDevice->GetCopyableFootprints(D, uint32_t(p), 1, 0, &Fp, &Rows, &RowBytes, nullptr);
            // Only what both the frame and the texture hold.
            const uint32_t FrameRows = uint32_t(p == 1 ? (Layout.Height + 1) / 2 : Layout.Height);
            Fp.Offset = Layout.Offset[p];
            Fp.Footprint.RowPitch = uint32_t(Layout.Stride[p]);
            Fp.Footprint.Height = std::min(Fp.Footprint.Height, FrameRows);
            // The last row needs only its visible bytes, not the full pitch. With offset 0, pitch
            // 2048, 1080 rows and 1920 bytes per row, the buffer must hold 2048 * 1079 + 1920 =
            // 2211712 bytes.
            if (uint64_t(Fp.Footprint.RowPitch) < RowBytes ||
                Fp.Offset + uint64_t(Fp.Footprint.RowPitch) * (Fp.Footprint.Height - 1) + RowBytes > Upload.Size) {
                hr = E_INVALIDARG;
                break;
            }
            zelgpu::TGpuTextureCopyLocation Src, Dst;
            Src.pResource = Upload.Buffer.get();
            Src.Type = zelgpu::TGpuTextureCopyType::PlacedFootprint;
            Src.PlacedFootprint = Fp;
            Dst.pResource = Dest.get();
            Dst.SubresourceIndex = uint32_t(p);
            List->CopyTextureRegion(&Dst, 0, 0, 0, &Src, nullptr);
        }
        // Swapping the two states turns the same barrier into the way back.
        std::swap(B.StateBefore, B.StateAfter);
        List->ResourceBarrier(1, &B);
        if (Failed(hr)) break;
    }
    const HRESULT Closed = List->Close();
    // The list was never submitted, so it can be reused at once without waiting for a fence.
    if (Failed(hr) || Failed(Closed)) {
        FFreeLists.emplace_back(Allocator, List);
        return Failed(hr) ? hr : Closed;
    }
    zelgpu::TGpuGraphicsCommandList* Lists[] = {List.get()};
    // The list and its fence in one submission: one wake-up of the
    // driver's queue a frame.
    hr = FQueue->ExecuteCommandListsAndSignal(1, Lists, FFence.get(), FFenceValue + 1);
    // The count moves on only after a successful submission; otherwise Flush would wait for a
    // value nobody signals.
    if (Failed(hr)) return hr;
    // Queued: the copier holds the frame's memory from here on.
    FInFlight.push_back({++FFenceValue, Allocator, List, std::move(Keep), {}, {}});
    // A moved-from function has no defined content, so it is cleared to show the caller that the
    // frame was taken.
    Keep = nullptr;
    return S_OK;
}

// Hands out an allocator and a list open for recording; the caller holds FLock. The free lists
// contain only pairs the GPU has finished or never received. The allocator is reset before the
// list that records into it, and a pair whose reset fails is dropped, as it has already left the
// free lists.
HRESULT TQMX_VideoFrameCopier::NextList(zelgpu::TGpuCommandAllocatorPtr& Allocator,
                                        zelgpu::TGpuGraphicsCommandListPtr& List) {
    if (!FFreeLists.empty()) {
        Allocator = FFreeLists.back().first;
        List = FFreeLists.back().second;
        FFreeLists.pop_back();
        HRESULT hr = Allocator->Reset();
        if (!Failed(hr)) hr = List->Reset(Allocator.get(), nullptr);
        return hr;
    }
    HRESULT hr = FDevice->CreateCommandAllocator(zelgpu::TGpuCommandListType::Direct, Allocator);
    if (!Failed(hr))
        hr = FDevice->CreateCommandList(0, zelgpu::TGpuCommandListType::Direct, Allocator.get(), nullptr, List);
    return hr;
}

// Draws one frame, or a blend with Second, into the textures of both eyes with a single list. Keep
// follows the same rule as in CopyFrame: still set afterwards means still the caller's, which
// includes the case where Record had nothing to draw.
HRESULT TQMX_VideoFrameCopier::DrawFrame(const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                                         const TQMX_VideoDrawParams& Params,
                                         const std::vector<zelgpu::TGpuResourcePtr> (&Destinations)[2],
                                         std::function<void()>& Keep) {
    Retire();
    if (!First.Images[0] || !First.Images[0]->Buffer || !First.Layout.Valid()) return E_POINTER;
    if (Destinations[0].empty() && Destinations[1].empty()) {
        std::function<void()> Done = std::move(Keep);
        Keep = nullptr;
        if (Done) Done();
        return S_FALSE;
    }
    std::lock_guard Guard(FLock);
    if (!FDevice || !FQueue || !FFence) return E_UNEXPECTED;
    zelgpu::TGpuCommandAllocatorPtr Allocator;
    zelgpu::TGpuGraphicsCommandListPtr List;
    HRESULT hr = NextList(Allocator, List);
    if (Failed(hr)) return hr;
    // The list refers to these descriptors while it executes, so the heap goes into the in-flight
    // entry with it.
    zelgpu::TGpuDescriptorHeapPtr Rtvs;
    hr = FSource.Record(FDevice.get(), List.get(), First, Second, Params, Destinations, Rtvs);
    // Resources that the source replaced may still be in use by earlier lists, so they are
    // collected here for holding until a fence is reached.
    std::vector<zelgpu::TGpuResourcePtr> Retired = FSource.TakeRetired();
    const HRESULT Closed = List->Close();
    // Queued or not, what the destinations hold is known only after a
    // drawing that runs (a pair blends frames of one method).
    const auto mark = [&](bool Opaque) {
        for (const auto& Eye : Destinations) QMX_MarkVideoDestinations(Eye, Opaque);
    };
    // A master blend factor below 1 lets something else show through, so only exactly 1 can give
    // an opaque picture.
    const bool Opaque = Params.MasterBlendFactor == 1.0f && VideoColourMethodOpaque(First.Layout.ColourMethod);
    // On S_FALSE from a list that closed properly the marks stay as they were, because the
    // destinations were not touched.
    if (Failed(hr) || Failed(Closed)) mark(false);
    if (Failed(hr) || Failed(Closed) || hr == S_FALSE) {
        // Nothing of it runs (the frames it uploaded are not held); what it
        // replaced waits for the lists before.
        FSource.ForgetFrames();
        // The newest entry has the highest fence value, so when it retires all earlier lists are
        // done as well. With nothing in flight the resources may go at once.
        if (!FInFlight.empty())
            for (auto& T : Retired) FInFlight.back().Retired.push_back(std::move(T));
        FFreeLists.emplace_back(Allocator, List);
        return Failed(hr) ? hr : Closed;
    }
    zelgpu::TGpuGraphicsCommandList* Lists[] = {List.get()};
    hr = FQueue->ExecuteCommandListsAndSignal(1, Lists, FFence.get(), FFenceValue + 1);
    if (Failed(hr)) {
        FSource.ForgetFrames();
        mark(false);
        return hr;
    }
    mark(Opaque);
    // Everything the list uses travels in this entry and is released together by Retire.
    FInFlight.push_back({++FFenceValue, Allocator, List, std::move(Keep), std::move(Rtvs), std::move(Retired)});
    Keep = nullptr;
    return S_OK;
}

// The getters take FLock because DrawFrame changes the source's state under it.
TQMX_Renderer_ConstantBuffer_VideoRenderer TQMX_VideoFrameCopier::LastDrawConstants() const {
    std::lock_guard Guard(FLock);
    return FSource.LastConstants();
}

uint64_t TQMX_VideoFrameCopier::FramesUploaded() const {
    std::lock_guard Guard(FLock);
    return FSource.FramesUploaded();
}

uint64_t TQMX_VideoFrameCopier::DrawsRecorded() const {
    std::lock_guard Guard(FLock);
    return FSource.DrawsRecorded();
}

int TQMX_VideoFrameCopier::FrameTexturesHeld() const {
    std::lock_guard Guard(FLock);
    return FSource.FrameTexturesHeld();
}

int TQMX_VideoFrameCopier::ComputeBuffersHeld() const {
    std::lock_guard Guard(FLock);
    return FSource.ComputeBuffersHeld();
}

// The lock keeps the setting from changing in the middle of a recording.
void TQMX_VideoFrameCopier::SetReadsFrameBuffers(int Reads) {
    std::lock_guard Guard(FLock);
    FSource.SetReadsFrameBuffers(Reads);
}

void TQMX_VideoFrameCopier::SetComputesFrames(int Computes) {
    std::lock_guard Guard(FLock);
    FSource.SetComputesFrames(Computes);
}

// Waits until the work submitted so far is done and then runs its callbacks on the calling thread;
// false means the time ran out and the entries stay in flight.
bool TQMX_VideoFrameCopier::Flush(uint32_t TimeOutMS) {
    std::shared_ptr<zelgpu::TGpuFence> Fence;
    uint64_t Value = 0;
    {
        // Fence and value are taken together, and the wait runs without the lock, so other threads
        // can go on submitting. Their later work is not waited for.
        std::lock_guard Guard(FLock);
        Fence = FFence;
        Value = FFenceValue;
    }
    if (!Fence || Fence->GetCompletedValue() >= Value) {
        Retire();
        return true;
    }
    QElapsedTimer Timer;
    Timer.start();
    zelgpu::TGpuEvent Event;
    Fence->SetEventOnCompletion(Value, &Event);
    // Waits in slices of at most a second so that a long wait shows in the log. The limit is
    // tested only between slices: 1500 ms ends after about 2000 ms.
    while (!Event.Wait(std::min<uint32_t>(1000, TimeOutMS))) {
        if (Timer.elapsed() >= qint64(TimeOutMS)) {
            VideoEngineHintText(
                FName + QStringLiteral(".Flush() ERROR: the copies did not finish within %1 ms").arg(TimeOutMS));
            return false;
        }
        VideoEngineHintText(FName + QStringLiteral(".Flush(waiting...)"));
    }
    Retire();
    return true;
}

// --- destinations

void TQMX_VideoDestinations::Add(const TQMX_VideoDestinationRenderData& Data) {
    // There is one entry per scene object, so adding an object again replaces its data in place.
    std::unique_lock Guard(FLock);
    for (auto& D : FList)
        if (D.SceneObject == Data.SceneObject) {
            D = Data;
            return;
        }
    FList.push_back(Data);
}

// An unknown scene object is simply ignored.
void TQMX_VideoDestinations::Remove(uint64_t SceneObject) {
    std::unique_lock Guard(FLock);
    std::erase_if(FList, [&](const TQMX_VideoDestinationRenderData& D) { return D.SceneObject == SceneObject; });
}

void TQMX_VideoDestinations::Clear() {
    std::unique_lock Guard(FLock);
    FList.clear();
}

int TQMX_VideoDestinations::Count() const {
    std::shared_lock Guard(FLock);
    return int(FList.size());
}

// Never waits: false means the list was busy and Textures is unchanged, while true with an empty
// result means this eye has no destination. The copied references keep the textures alive even if
// their entry is removed meanwhile. Only the lowest bit of Eye counts.
bool TQMX_VideoDestinations::TryTextures(int Eye, std::vector<zelgpu::TGpuResourcePtr>& Textures) const {
    std::shared_lock Guard(FLock, std::try_to_lock);
    if (!Guard.owns_lock()) return false;
    Textures.clear();
    for (const auto& D : FList)
        if (D.Texture[Eye & 1]) Textures.push_back(D.Texture[Eye & 1]);
    return true;
}

// Skipped when the list is in use, so the previous frame time may stay until a later call.
void TQMX_VideoDestinations::SetFrameTime(int64_t FrameTime) {
    std::unique_lock Guard(FLock, std::try_to_lock);
    if (!Guard.owns_lock()) return;
    for (auto& D : FList) D.FrameTime = FrameTime;
}

// The first entry stands for the whole list, since SetFrameTime gives all entries the same time;
// -1 means there are no destinations.
int64_t TQMX_VideoDestinations::FrameTime() const {
    std::shared_lock Guard(FLock);
    return FList.empty() ? -1 : FList.front().FrameTime;
}
