// A load-object command whose load-on-heads list names no shown head is not
// in force on its object device; without multi-head output head 0 is the one
// shown, and an empty list shows the object everywhere.
#include "visual/VisualTestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

using namespace visualtest;

// Puts one object-load command through a real manager and renderer to check two results of its
// heads list: whether the object device takes the command as its current one, and which files the
// command lists. Each test resolves the command lists, points the transport services at the
// fixture's Commands, makes the manager and then hands it a renderer. From there only the heads
// string, and in one test the project's local-heads switch, changes from row to row, so the rows
// share one command and one manager.
class LoadOnHeadsTest : public VisualManagerTest {
protected:
    zeltest::ScopedDataRoot Root;
    // The renderer's preset managers keep their files in the data root's
    // folders.
    void SetUp() override {
        // Root is a member and so is constructed before SetUp runs; InitGlobals already finds the
        // data root in place.
        VisualManagerTest::SetUp();
        InitGlobals();
    }
};

TEST_F(LoadOnHeadsTest, ACommandForHiddenHeadsIsNotInForce) {
    auto* load = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 2 * Sec, 10 * Sec);
    Commands.ResolveLists();
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
    SetTransportServices(standInTransport);
    const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = true;
        return std::make_unique<TQMX_D3D_Renderer>(Status, env);
    };
    Manager = std::make_unique<TMirevoManager>(0);
    // The renderer is built on the status record inside the manager's own global device, so the
    // manager has to exist first.
    Manager->AdoptRenderer(makeStandInRenderer(&Manager->GetMirevo_GlobalDevice(0)->Status));
    ASSERT_NE(Manager->D3DRenderer()->AdapterConfigurator(), nullptr);
    TMirevo_ObjectDevice* device = Manager->ObjectDevice(4);
    struct Case {
        const char* Heads;
        bool InForce;
    };
    // With head 0 alone shown, "0,2" counts through its 0 although 2 is hidden, while "1" and
    // "3,7" name no shown head.
    for (const Case& k : {Case{"", true}, Case{"1", false}, Case{"0,2", true}, Case{"3,7", false}}) {
        SCOPED_TRACE(k.Heads);
        load->SetLoadOnHeadsString(QString::fromLatin1(k.Heads));
        EXPECT_EQ(device->LoadsOnAVisibleHead(load), k.InForce);
        // The command and its time are the same in each row, so the device is asked to choose
        // again under the new heads before the frame runs.
        device->SetNeedsUpdate_Object(true);
        Frame(5);
        EXPECT_EQ(device->Actual_LoadObjectCommand() == load, k.InForce);
    }
}

// A project that downloads only the files of its local heads lists the media
// and pictures of a command for hidden heads no more; its model, text and
// shader files stay listed.
TEST_F(LoadOnHeadsTest, OnlyFilesOfShownHeadsAreListedWhenTheProjectSaysSo) {
    const TFileTypeDescrArray typesBefore = ImageFileTypes;
    ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    // The type table is program-wide; the guard puts it back however the test is left.
    const auto restore = qScopeGuard([&] { ImageFileTypes = typesBefore; });
    auto* load = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 2 * Sec, 10 * Sec);
    load->SetImageFile(0, QStringLiteral("/pictures/a.png"));
    load->SetZImageFile(QStringLiteral("/pictures/z.png"));
    load->SetThreeDeeModelFile(QStringLiteral("/models/m.obj"));
    load->SetShaderFile(QStringLiteral("/shaders/s.zelfx"));
    Commands.ResolveLists();
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(&Commands); };
    SetTransportServices(standInTransport);
    const auto makeStandInRenderer = [](TMirevo_CompleteGlobalDeviceStatus* Status) {
        TQMX_RendererEnvironment env;
        env.CreatePresetManagers = true;
        return std::make_unique<TQMX_D3D_Renderer>(Status, env);
    };
    Manager = std::make_unique<TMirevoManager>(0);
    Manager->AdoptRenderer(makeStandInRenderer(&Manager->GetMirevo_GlobalDevice(0)->Status));
    const QStringList all{QStringLiteral("/pictures/a.png"), QStringLiteral("/pictures/z.png"),
                          QStringLiteral("/models/m.obj"), QStringLiteral("/shaders/s.zelfx")};
    const QStringList always{QStringLiteral("/models/m.obj"), QStringLiteral("/shaders/s.zelfx")};
    const auto listed = [&] {
        QStringList files;
        load->UsedFileNamesToStringList(files);
        return files;
    };
    struct Case {
        bool OnlyLocal;
        const char* Heads;
        const QStringList* Files;
    };
    // The first row shows that heads do not matter while the switch is off: "3" is hidden, yet all
    // four files stay. With the switch on, only "3" cuts the list to two.
    for (const Case& k :
         {Case{false, "3", &all}, Case{true, "", &all}, Case{true, "0", &all}, Case{true, "3", &always}}) {
        SCOPED_TRACE(std::string(k.OnlyLocal ? "local only, heads " : "all, heads ") + k.Heads);
        Manager->GlobalDeviceSettings()->FDownloadOnlyFilesUsedInLocalHeads = k.OnlyLocal;
        load->SetLoadOnHeadsString(QString::fromLatin1(k.Heads));
        // The address comparison tells which list the row expects and so doubles as the expected
        // answer.
        EXPECT_EQ(load->DownloadableFilesUsedInLocalMultiheadPreset(), k.Files == &all);
        EXPECT_EQ(listed().join(u','), k.Files->join(u','));
    }
}

}  // namespace
