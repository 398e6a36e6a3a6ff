// A load-object command whose load-on-heads list names no shown head is not
// in force on its object device; without multi-head output head 0 is the one
// shown, and an empty list shows the object everywhere.
#include "visual/VisualTestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <gtest/gtest.h>

namespace {

using namespace visualtest;

class LoadOnHeadsTest : public VisualManagerTest {
protected:
    zeltest::ScopedDataRoot Root;
    // The renderer's preset managers keep their files in the data root's
    // folders.
    void SetUp() override {
        VisualManagerTest::SetUp();
        InitGlobals();
    }
};

TEST_F(LoadOnHeadsTest, ACommandForHiddenHeadsIsNotInForce) {
    auto* load = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 2 * Sec, 10 * Sec);
    Commands.ResolveLists();
    TMirevoManagerEnvironment environment;
    environment.CommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
    environment.HelperThreads = 0;
    environment.CreateRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = true;
        return std::make_unique<TQMX_D3D_Renderer>(Status, env);
    };
    Manager = std::make_unique<TMirevoManager>(environment);
    ASSERT_NE(Manager->D3DRenderer()->AdapterConfigurator(), nullptr);
    TMirevo_ObjectDevice* device = Manager->ObjectDevice(4);
    struct Case {
        const char* Heads;
        bool InForce;
    };
    for (const Case& k : {Case{"", true}, Case{"1", false}, Case{"0,2", true}, Case{"3,7", false}}) {
        SCOPED_TRACE(k.Heads);
        load->SetLoadOnHeadsString(QString::fromLatin1(k.Heads));
        EXPECT_EQ(device->LoadsOnAVisibleHead(load), k.InForce);
        device->SetNeedsUpdate_Object(true);
        Frame(5);
        EXPECT_EQ(device->Actual_LoadObjectCommand() == load, k.InForce);
    }
}

}  // namespace
