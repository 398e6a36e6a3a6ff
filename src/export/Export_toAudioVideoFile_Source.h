#pragma once
// Where the audio/video export takes its frames from: the renderer in
// lock-step mode, moved position by position through the visual output
// manager and read back after each frame. The export drives it through this
// interface, so that the renderer can be stood in for where none runs.
//
// Main thread only.

#include <QImage>

#include <cstdint>
#include <memory>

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
};

#include <functional>

// The program's renderer (GlobalRenderer) and visual output manager.
std::unique_ptr<IAVExportFrameSource> CreateAVExportRendererSource();
// The source of each export window: the renderer unless another factory is
// set (a stand-in where no renderer runs); an empty one restores it.
void SetAVExportFrameSourceFactory(std::function<std::unique_ptr<IAVExportFrameSource>()> Factory);
std::unique_ptr<IAVExportFrameSource> CreateAVExportFrameSource();
