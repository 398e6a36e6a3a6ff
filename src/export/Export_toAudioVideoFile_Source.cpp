/*
 * Feeds the audio/video export with rendered pictures and holds the helpers that export loops
 * share. The frame source takes over the global renderer and the visual output manager when the
 * window opens. During a run the caller sets a position, waits for the matching picture and
 * releases the renderer for the next one. BeginRun and EndRun must bracket the run, and TakeOver
 * and GiveBack bracket the window. The globals are loaded afresh in every method and tested for
 * null, so a renderer that goes away turns calls into no-ops. The mixer state class and the
 * question helpers do not depend on the source.
 */
#include "export/Export_toAudioVideoFile_Source.h"

#include "audio/WaveMixer.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/SendInputHelper.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

// The output window's client size; without one, the size the renderer's
// frames were made for.
QSize renderWindowClientSize(const TQMX_D3D_Renderer& R) {
    return CallOr(OutputWindowServices().OutputWindowClientSize, R.RenderWindowClientSize());
}

// Each "Taken" flag records that TakeOver changed something, so GiveBack undoes only what was
// really taken. The FLast fields describe the last picture handed out and are what keeps one frame
// from being delivered twice.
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
            const QSize client = renderWindowClientSize(*r);
            // The size is set before the independent back buffer is switched on, so the renderer
            // never uses the switch with an old size.
            r->SetIndependantBackbufferWidth(client.width());
            r->SetIndependantBackbufferHeight(client.height());
            r->SetUseIndependantBackbufferSize(true);
            FBackbufferTaken = true;
        }
    }

    QSize OutputSize() override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        if (!r) return {};
        return renderWindowClientSize(*r);
    }

    void SetVideoSize(int Width, int Height) override {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        // Does nothing until TakeOver has switched the independent back buffer on, since the size
        // would have no taken-over buffer to apply to.
        if (!r || !r->GetUseIndependantBackbufferSize()) return;
        r->SetIndependantBackbufferWidth(Width);
        r->SetIndependantBackbufferHeight(Height);
    }

    void GiveBack() override {
        // The earlier state is written back only if it was saved. Clearing each flag afterwards
        // makes a second GiveBack, or one without TakeOver, harmless to the current settings.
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
        // Without a renderer the answer is true: there is nothing to wait for, and a caller
        // polling this does not hang.
        return !r || (!r->NeedsToInitialize() && r->RendererInitialized() && !r->NeedsAdjustGlobalViewPort() &&
                      !r->AnyObjectLoadingOrBusy());
    }

    void BeginRun(bool Preview) override {
        FLastFrameNr = 0;
        FHasFrame = false;
        // The lowest possible value lets the first frame pass the "later than the last one" test
        // at any position above it, including 0.
        FLastPosition = INT64_MIN;
        if (TMirevoManager* m = GlobalMirevoManager.load()) m->SetEnabled(true);
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            r->SetPresentRenderedFrames(Preview);
            // The flag keeps lock-step from being requested twice when BeginRun is called again
            // without EndRun in between.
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
        // The time-out is raised to at least 1 ms, which also keeps a negative value from becoming
        // a huge unsigned one.
        if (!r || !r->WaitForRendererUpdated(uint32_t(std::max(1, TimeOutMS)), false)) return TWait::NotReady;
        const uint64_t nr = r->FrameNr();
        const int64_t actual = r->ActualPlayPosition();
        // A frame counts only if it is new, later than the last one taken, exactly at Position and
        // complete. After a frame at position 400, a renderer still showing 400 gives NotReady
        // when 800 is asked for. Positions therefore have to rise within a run; asking for an
        // earlier one never becomes Ready until BeginRun resets the state.
        if ((FHasFrame && nr <= FLastFrameNr) || actual <= FLastPosition || actual != Position || !r->FrameComplete())
            return TWait::NotReady;
        Frame = r->PresentedPicture();
        if (Frame.isNull()) return TWait::NoPicture;
        // The frame is marked as taken only once its picture is there, so after NoPicture the same
        // frame may be tried again.
        FHasFrame = true;
        FLastFrameNr = nr;
        FLastPosition = actual;
        ActualPosition = actual;
        return TWait::Ready;
    }

    void ReleaseFrame() override {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) {
            // The reset comes before the release: the other way round it could wipe out the signal
            // of the frame that follows.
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
    // A function-local static is built on first use, so a factory can be set even during the
    // start-up of other static objects.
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

IAVExportFrameSource::TWait AVExportWaitForFrame(IAVExportFrameSource& Source, int64_t Position, int TryMS,
                                                 QImage& Frame, int64_t& ActualPosition,
                                                 const std::function<bool(IAVExportFrameSource::TWait)>& GoOn) {
    for (;;) {
        const IAVExportFrameSource::TWait wait = Source.WaitForFrame(Position, TryMS, Frame, ActualPosition);
        // On Ready the loop returns without ReleaseFrame, so the renderer stays held and the
        // caller has to release it after using the picture. The same holds when GoOn answers
        // false.
        if (wait == IAVExportFrameSource::TWait::Ready || !GoOn(wait)) return wait;
        Source.ReleaseFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QImage AVExportFrameImage(const QImage& Frame, QSize Size, QImage::Format Format, bool Flip) {
    QImage image = Frame.convertToFormat(Format);
    // The aspect ratio is ignored: a 1920x1080 picture asked for at 1000x1000 comes out squeezed,
    // not bordered.
    if (image.size() != Size) image = image.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (Flip) image = image.mirrored(false, true);
    return image;
}

void TAVExportMixerState::Save(TWaveMixer* Mixer) {
    FMixer = Mixer;
    FPrepared = false;
    FRouting.clear();
    if (!Mixer) return;
    // The settings are copied to the heap behind a shared_ptr<void>. Its deleter still knows the
    // real type, so the header needs no mixer include.
    FSettings = std::make_shared<TWaveMixerSettings>(Mixer->GetSettings());
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) FRouting.push_back(Mixer->WavePlayerNrForAddress(a));
    FPeakData = Mixer->EnablePeakData();
}

void TAVExportMixerState::Prepare(int64_t Position) {
    if (!FMixer) return;
    // Every address goes to player 0, so that one player's mix contains all waves. Save has to run
    // first, or the old routing is lost.
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) FMixer->SetWavePlayerNrForAddress(a, 0);
    FMixer->SetOfflineMixing(true);
    FMixer->SetEnablePeakData(false);
    FMixer->SetPlayPosition(Position);
    FPrepared = true;
}

void TAVExportMixerState::Restore(bool Settings) {
    if (!FMixer) return;
    // Routing, peak data and offline mode are touched only after Prepare; a run that broke off
    // between Save and Prepare leaves them alone.
    if (FPrepared) {
        FMixer->SetOfflineMixing(false);
        for (int a = 0; a < int(FRouting.size()); ++a) FMixer->SetWavePlayerNrForAddress(a, FRouting[size_t(a)]);
        FMixer->SetEnablePeakData(FPeakData);
    }
    FPrepared = false;
    // The cast is valid because Save is the only place that fills FSettings. The settings are
    // independent of Prepare and go back last, on request.
    if (Settings && FSettings) FMixer->SetSettings(*static_cast<TWaveMixerSettings*>(FSettings.get()));
}

void AVExportProcessMessages(bool Pump, const QString& Caller) {
    try {
        GlobalRedrawWindows(false);
        if (Pump) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The manager is read after the events were handled, because a handler may have
            // started the transport or changed the pointer.
            if (TGlobalMediaManager* manager = GlobalMediaManager; manager && manager->Status() != msStopped)
                manager->SetStatus(msStopped);
        }
    } catch (...) {
        GlobalApplicationHintText(
            Caller + QStringLiteral(".DoProcessMessages exception: ") + ExceptionText(std::current_exception()), true,
            QStringLiteral("Audio/Video export dialog"));
    }
}

QString AVExportBreakQuestion() { return QStringLiteral("Do you want to cancel the trackbouncing?"); }

int AVExportAsk(const QString& Text, const QString& Caption, int Flags, int NoBoxAnswer) {
    return CallOr(WindowLayerServices().MessageBox, NoBoxAnswer, Text, Caption, Flags, MessageBoxTimeOutMS);
}

bool AVExportBreakAsked(int NoBoxAnswer) {
    // Shutdown is tested first, so that no question box opens while the program ends.
    if (ApplicationIsShuttingDown.load()) return true;
    // The box appears only while the key state reports ESC; otherwise the answer is false without
    // any question.
    return ComponentGetAsyncKeyState(VK_ESCAPE) != 0 &&
           AVExportAsk(AVExportBreakQuestion(), QStringLiteral("ESC pressed"), MB_YESNO | MB_ICONQUESTION,
                       NoBoxAnswer) == mrYes;
}

bool AVExportAskOverwrite(const QString& FileName) {
    if (!QFileInfo::exists(FileName)) return true;
    // Without a box the answer is No, so an existing file is kept.
    if (AVExportAsk(QStringLiteral("File:\r\n") + FileName + QStringLiteral("\r\nalready exists, overwrite?"),
                    QStringLiteral("Warning..."), MB_YESNO | MB_ICONQUESTION, int(mrNo)) != mrYes)
        return false;
    // The old file is deleted here, before the export starts, so a later failure of the run does
    // not bring it back.
    if (!QFile::remove(FileName)) {
        AVExportAsk(FileName + QStringLiteral(" could not be deleted - select another filename or manually delete..."),
                    QStringLiteral("Error..."), MB_OK | MB_ICONHAND, int(mrOk));
        return false;
    }
    return true;
}
