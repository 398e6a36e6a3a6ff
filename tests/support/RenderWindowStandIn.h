#pragma once
// Stands in for the main window's output window as a renderer presents into
// it (the OutputWindowClientSize, OutputWindowXcb and
// OutputWindowKeepsAspectRatio entries of TMainWindowServices).
//
// The first change installs all three entries; later changes only move the
// values the entries read, so a test may change them while the render thread
// runs (it reads the main window's services meanwhile). The test main puts
// the entries back after the test; the stand-in must outlive the renderer.

#include "platform/gpu/ZelGpu.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"

#include <QSize>

#include <atomic>
#include <cstdint>

namespace zeltest {

class RenderWindowStandIn {
public:
    void SetClientSize(QSize Size) {
        FSize.store(uint64_t(uint32_t(Size.width())) << 32 | uint32_t(Size.height()));
        Install();
    }
    // The X window the frames go into; a null one keeps them offscreen.
    void SetXcb(void* Connection, uint32_t Window) {
        FWindow.store(0);
        FConnection.store(Connection);
        FWindow.store(Window);
        Install();
    }
    void ClearXcb() { SetXcb(nullptr, 0); }
    void SetKeepsAspectRatio(bool Keeps) {
        FKeepsAspectRatio.store(Keeps);
        Install();
    }

private:
    void Install() {
        if (FInstalled) return;
        FInstalled = true;
        TOutputWindowServices services = OutputWindowServices();
        services.OutputWindowClientSize = [this] {
            const uint64_t packed = FSize.load();
            return QSize(int(uint32_t(packed >> 32)), int(uint32_t(packed)));
        };
        services.OutputWindowXcb = [this] {
            const uint32_t window = FWindow.load();
            return window ? zelgpu::TGpuXcbWindow{FConnection.load(), window} : zelgpu::TGpuXcbWindow{};
        };
        services.OutputWindowKeepsAspectRatio = [this] { return FKeepsAspectRatio.load(); };
        SetOutputWindowServices(services);
    }

    // The renderer's size without a window.
    std::atomic<uint64_t> FSize{uint64_t(640) << 32 | 360};
    std::atomic<void*> FConnection{nullptr};
    std::atomic<uint32_t> FWindow{0};
    std::atomic<bool> FKeepsAspectRatio{false};
    bool FInstalled = false;
};

}  // namespace zeltest
