#pragma once
// A headset for scene-object tests: the OpenVR bridge built beside the
// stand-in runtime of the bridge's own tests, the runtime's answers set by
// the test, and the renderer's OpenVR manager started on it.

#include "support/TestSupport.h"

#include "openvr_bridge/FakeOpenVRRuntime.h"

#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include <QFile>

#include <dlfcn.h>

#include <memory>
#include "support/RendererTestPeer.h"

class TSceneFakeHeadset {
public:
    TSceneFakeHeadset() {
        // The same file the bridge loads beside itself: one instance.
        m_runtime = dlopen(QFile::encodeName(Folder() + QStringLiteral(ZEL_OPENVR_RUNTIME_LIBRARY_NAME)).constData(),
                           RTLD_NOW | RTLD_LOCAL);
        if (!m_runtime) return;
        auto setup = reinterpret_cast<TFakeOpenVR_Setup>(dlsym(m_runtime, "FakeOpenVR_Setup"));
        auto record = reinterpret_cast<TFakeOpenVR_Record>(dlsym(m_runtime, "FakeOpenVR_Record"));
        if (!setup || !record) return;
        m_setup = setup();
        m_record = record();
        *m_setup = TFakeOpenVRSetup{};
        *m_record = TFakeOpenVRRecord{};
        m_setup->RecommendedWidth = 64;
        m_setup->RecommendedHeight = 32;
        m_setup->Poses[0].bPoseIsValid = true;
    }
    // The renderer's manager goes before this (it unloads the bridge).
    ~TSceneFakeHeadset() {
        if (m_runtime) dlclose(m_runtime);
    }
    TSceneFakeHeadset(const TSceneFakeHeadset&) = delete;
    TSceneFakeHeadset& operator=(const TSceneFakeHeadset&) = delete;

    bool Ready() const { return m_setup && m_record; }
    TFakeOpenVRSetup& Setup() { return *m_setup; }
    TFakeOpenVRRecord& Record() { return *m_record; }

    // Gives the renderer a manager on the bridge and starts OpenVR; then
    // what the render thread does at the start of a frame: the head's pose.
    static bool Start(TQMX_D3D_Renderer& R) {
        RendererPeer::FZEL_OpenVR_Manager(R) =
            std::make_unique<TZEL_OpenVR_Manager>(Folder() + QStringLiteral(ZEL_OPENVR_MANAGER_LIBRARY_NAME));
        return StartAgain(R);
    }
    static bool StartAgain(TQMX_D3D_Renderer& R) {
        if (!RendererPeer::FZEL_OpenVR_Manager(R)->Init_VR()) return false;
        RendererPeer::FZEL_OpenVR_Manager(R)->UpdateEyeViewMatrixes(true, nullptr);
        return RendererPeer::FZEL_OpenVR_Manager(R)->UpdateEyeViewMatrixes(false, nullptr);
    }
    // Heads 0 and 1 as the left and right eye of a stereo OpenVR preset.
    static void MakeEyePreset(TQMX_MultiAdapterPresentationConfiguration_Preset& P) {
        P.SetEyeType(0, etStereo3DLeftEye);
        P.SetEyeType(1, etStereo3DRightEye);
        P.SetStereo3D_Enable(true);
        P.FVR_Enabled = true;
        P.FVR_Type = vrtOpenVR;
    }

private:
    static QString Folder() { return zeltest::buildDir() + QStringLiteral("/tests/openvr_fake_runtime/"); }

    void* m_runtime = nullptr;
    TFakeOpenVRSetup* m_setup = nullptr;
    TFakeOpenVRRecord* m_record = nullptr;
};
