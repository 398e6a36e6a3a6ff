#pragma once
// Holds the streaming thread that pushes into a renderer filter's or a
// sink's input ("sink" pad), once armed, until released: a graph whose state change or
// seek then waits for that thread does not come back.

#include "platform/media/PlatformMedia.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zeltest {

class TStreamingThreadTrap {
public:
    explicit TStreamingThreadTrap(const DShow::TDSFilterRef& Renderer)
        : TStreamingThreadTrap(static_cast<GstElement*>(Renderer->NativeElement())) {}
    explicit TStreamingThreadTrap(GstElement* Sink) {
        FPad = gst_element_get_static_pad(Sink, "sink");
        FProbe = gst_pad_add_probe(
            FPad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer Self) {
                static_cast<TStreamingThreadTrap*>(Self)->Hold();
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
    }
    ~TStreamingThreadTrap() {
        Release();
        gst_pad_remove_probe(FPad, FProbe);
        gst_object_unref(FPad);
    }
    void Arm() {
        std::lock_guard L(FLock);
        FArmed = true;
    }
    bool Holding() const { return FHolding.load(); }
    void Release() {
        std::lock_guard L(FLock);
        FArmed = false;
        FWake.notify_all();
    }

private:
    void Hold() {
        std::unique_lock L(FLock);
        if (!FArmed) return;
        FHolding = true;
        FWake.wait(L, [this] { return !FArmed; });
        FHolding = false;
    }
    GstPad* FPad = nullptr;
    gulong FProbe = 0;
    std::mutex FLock;
    std::condition_variable FWake;
    // Read by the streaming thread, whose locks are the media library's.
    std::atomic<bool> FArmed{false};
    std::atomic<bool> FHolding{false};
};

}  // namespace zeltest
