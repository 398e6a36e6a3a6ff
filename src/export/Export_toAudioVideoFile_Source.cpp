#include "export/Export_toAudioVideoFile_Source.h"

#include "renderer/core/QMX_D3D_Renderer.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>
#include <climits>

namespace {

class TAVExportRendererSource : public IAVExportFrameSource {
public:
    // The visual output manager, where it exists, is moved along; the
    // renderer alone reads the transport's position.
    bool Available() override { return GlobalRenderer.load() != nullptr; }

    void TakeOver() override {
        if (TMirevoManager* m = GlobalMirevoManager.load()) {
            FWasEnabled = m->Enabled();
            FTaken = true;
            m->SetEnabled(true);
        }
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            FWasStretched = r->StretchOutput();
            FStretchTaken = true;
            const QSize client = r->FRenderWindowClientSize
                                     ? r->FRenderWindowClientSize()
                                     : QSize(r->FRenderWindowClientWidth, r->FRenderWindowClientHeight);
            r->SetIndependantBackbufferWidth(client.width());
            r->SetIndependantBackbufferHeight(client.height());
            r->SetUseIndependantBackbufferSize(true);
            FBackbufferTaken = true;
        }
    }

    void SetVideoSize(int Width, int Height) override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        if (!r || !r->GetUseIndependantBackbufferSize()) return;
        r->SetIndependantBackbufferWidth(Width);
        r->SetIndependantBackbufferHeight(Height);
    }

    void GiveBack() override {
        if (TMirevoManager* m = GlobalMirevoManager.load(); m && FTaken) m->SetEnabled(FWasEnabled);
        FTaken = false;
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load(); r && FStretchTaken) r->SetStretchOutput(FWasStretched);
        FStretchTaken = false;
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load(); r && FBackbufferTaken)
            r->SetUseIndependantBackbufferSize(false);
        FBackbufferTaken = false;
    }

    bool StretchOutput() override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        return r && r->StretchOutput();
    }

    void SetStretchOutput(bool Value) override {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) r->SetStretchOutput(Value);
    }

    bool ScreenReady() override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        return !r || (!r->NeedsToInitialize() && r->RendererInitialized() && !r->NeedsAdjustGlobalViewPort() &&
                      !r->AnyObjectLoadingOrBusy());
    }

    void BeginRun(bool Preview) override {
        FLastFrameNr = 0;
        FHasFrame = false;
        FLastPosition = INT64_MIN;
        if (TMirevoManager* m = GlobalMirevoManager.load()) m->SetEnabled(true);
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            r->SetPresentRenderedFrames(Preview);
            if (!FLockStep) {
                r->SetWaitFor_UpdatedAndWaiting_Event(true);
                FLockStep = true;
            }
        }
    }

    void EndRun() override {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            if (FLockStep) r->SetWaitFor_UpdatedAndWaiting_Event(false);
            r->SetPresentRenderedFrames(true);
            // A render thread still waiting for its release goes on.
            r->RendererUpdated();
        }
        FLockStep = false;
    }

    void SetPresentRenderedFrames(bool Value) override {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) r->SetPresentRenderedFrames(Value);
    }

    void SetPlayPosition(int64_t Position) override {
        if (TMirevoManager* m = GlobalMirevoManager.load()) m->SetPlayPosition(Position);
        if (TGlobalMediaManager* t = GlobalMediaManager) t->SetPlayPosition(Position);
    }

    TWait WaitForFrame(int64_t Position, int TimeOutMS, QImage& Frame, int64_t& ActualPosition) override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        if (!r || !r->WaitForRendererUpdated(uint32_t(std::max(1, TimeOutMS)), false)) return TWait::NotReady;
        const uint64_t nr = r->FrameNr();
        const int64_t actual = r->FActualPlayPosition;
        if ((FHasFrame && nr <= FLastFrameNr) || actual <= FLastPosition || actual != Position ||
            !r->FrameWillBeComplete.load())
            return TWait::NotReady;
        Frame = r->PresentedPicture();
        if (Frame.isNull()) return TWait::NoPicture;
        FHasFrame = true;
        FLastFrameNr = nr;
        FLastPosition = actual;
        ActualPosition = actual;
        return TWait::Ready;
    }

    void ReleaseFrame() override {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            r->WaitForRendererUpdated_Reset();
            r->RendererUpdated();
        }
    }

private:
    bool FWasEnabled = false;
    bool FTaken = false;
    bool FWasStretched = false;
    bool FStretchTaken = false;
    bool FBackbufferTaken = false;
    bool FLockStep = false;
    bool FHasFrame = false;
    uint64_t FLastFrameNr = 0;
    int64_t FLastPosition = INT64_MIN;
};

}  // namespace

std::unique_ptr<IAVExportFrameSource> CreateAVExportRendererSource() {
    return std::make_unique<TAVExportRendererSource>();
}

namespace {
std::function<std::unique_ptr<IAVExportFrameSource>()>& avExportSourceFactory() {
    static std::function<std::unique_ptr<IAVExportFrameSource>()> factory;
    return factory;
}
}  // namespace

void SetAVExportFrameSourceFactory(std::function<std::unique_ptr<IAVExportFrameSource>()> Factory) {
    avExportSourceFactory() = std::move(Factory);
}

std::unique_ptr<IAVExportFrameSource> CreateAVExportFrameSource() {
    const auto& factory = avExportSourceFactory();
    return factory ? factory() : CreateAVExportRendererSource();
}
