#pragma once
// Where the audio/video export takes its frames from: the renderer in
// lock-step mode, moved position by position through the visual output
// manager and read back after each frame. The export drives it through this
// interface, so that the renderer can be stood in for where none runs.
//
// Main thread only.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class IAVExportFrameSource {
public:
    virtual ~IAVExportFrameSource() = default;
    // A renderer exists.
    virtual bool Available() = 0;
    // The window opened / closed: the visual output is enabled and the
    // states it had come back at the close.
    virtual void TakeOver() = 0;
    virtual void GiveBack() = 0;
    // The screen needs no initialisation and loads nothing.
    virtual bool ScreenReady() = 0;
    // The run begins / ends: lock-step mode on / off, the rendered frames
    // presented in the output window or not.
    virtual void BeginRun(bool Preview) = 0;
    virtual void EndRun() = 0;
    virtual void SetPresentRenderedFrames(bool Value) = 0;
    // The next frame to render.
    virtual void SetPlayPosition(int64_t Position) = 0;
    // Waits up to TimeOutMS for a frame rendered at Position after the last
    // one taken: ready with the frame's picture and its actual position;
    // NoPicture when the frame was rendered but none could be read back.
    enum class TWait { NotReady, Ready, NoPicture };
    virtual TWait WaitForFrame(int64_t Position, int TimeOutMS, QImage& Frame, int64_t& ActualPosition) = 0;
    // Lets the renderer go on to the next frame.
    virtual void ReleaseFrame() = 0;
    // The renderer's option to stretch the picture to the output size
    // (taken over and given back with the window; none without a renderer).
    virtual bool StretchOutput() { return false; }
    virtual void SetStretchOutput(bool) {}
    // The frames' size: while the window is open the renderer draws into a
    // back buffer of the video's size (taken over at the output window's
    // size, given back with the window).
    virtual void SetVideoSize(int, int) {}
    // The output window's client size, the video's default size (empty
    // without a renderer).
    virtual QSize OutputSize() { return {}; }
};

#include <functional>

class TWaveMixer;

// Shared by the audio/video exports' loops.
//
// Waits for the frame at Position: tries of TryMS each; after a try that
// found none GoOn decides whether to go on (the run's break checks and
// time-outs), then the renderer is let go on and 10 ms pass. Answers the
// last try's outcome.
IAVExportFrameSource::TWait AVExportWaitForFrame(IAVExportFrameSource& Source, int64_t Position, int TryMS,
                                                 QImage& Frame, int64_t& ActualPosition,
                                                 const std::function<bool(IAVExportFrameSource::TWait)>& GoOn);
// One step of an export window's run loop: windows are redrawn and, with
// Pump, waiting events handled (at most 10 ms) and a transport the user
// started again is stopped. An exception is logged as Caller's.
void AVExportProcessMessages(bool Pump, const QString& Caller);
// The question that breaks a run.
QString AVExportBreakQuestion();
// The export windows' question (NoBoxAnswer where no box can be shown).
int AVExportAsk(const QString& Text, const QString& Caption, int Flags, int NoBoxAnswer);
// Whether a run shall break: the program is ending, or ESC is down and the
// user answers Yes to the break question (NoBoxAnswer without a box).
bool AVExportBreakAsked(int NoBoxAnswer);
// Whether FileName may be written: it does not exist, or the user lets it be
// overwritten and it could be deleted (else the user is told).
bool AVExportAskOverwrite(const QString& FileName);
// A rendered picture as the export writes it: Size, in Format, the rows
// upside down when Flip is set.
QImage AVExportFrameImage(const QImage& Frame, QSize Size, QImage::Format Format, bool Flip);

// What an export run changes in the mixer: its settings, the wave
// addresses' routing to waveplayer A, peak data and offline mixing. Save
// before the run; Prepare routes every address to player A and mixes
// offline from Position; Restore puts back what was saved.
class TAVExportMixerState {
public:
    void Save(TWaveMixer* Mixer);
    void Prepare(int64_t Position);
    void Restore(bool Settings);
    bool Prepared() const { return FPrepared; }

private:
    TWaveMixer* FMixer = nullptr;
    bool FPrepared = false;
    bool FPeakData = true;
    std::vector<int> FRouting;
    std::shared_ptr<void> FSettings;
};

// The program's renderer (GlobalRenderer) and visual output manager.
std::unique_ptr<IAVExportFrameSource> CreateAVExportRendererSource();
// The source of each export window: the renderer unless another factory is
// set (a stand-in where no renderer runs); an empty one restores it.
void SetAVExportFrameSourceFactory(std::function<std::unique_ptr<IAVExportFrameSource>()> Factory);
std::unique_ptr<IAVExportFrameSource> CreateAVExportFrameSource();
