// The visual track's command entries as the program fills them, reached
// from the load-object command's context menu of a project with two object
// tracks: the streaming-media items follow the command's range, play from
// the locator takes the media time under it (keeping the command, cutting
// its front), a split continues the media on the other object track (one
// undo step takes the new command away); and the
// older projects' conversions and the edit marker reach the commands.
#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_VisualTrackEntries.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/SearchPathServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectASC.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QAction>
#include <QDir>

namespace {

using mainwindowtest::MainWindowFixture;
// Times here are counted in ten-millionths of a second, so 10 * cEntriesSec reads as 10 s.
constexpr int64_t cEntriesSec = 10000000;

// Opens a project with two object tracks in a real main window, so that the menu actions and the
// service entries work on loaded tracks and real commands. A fatal failure in SetUp skips the test
// body but not TearDown, so the tests can use Control without checking it.
class VisualTrackEntriesWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        // The classes and the track are registered before the project is opened below, because the
        // project file names its track type only as text.
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        // Copied, changed in one entry and set again, so the other entries stay as they were. This
        // has to follow the base SetUp, or a table set there could replace it.
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        // Path_Temp is global to the program. The old value is kept for TearDown, and the tests'
        // temporary files go below the fixture's own data folder.
        FPathTempBefore = Path_Temp;
        Path_Temp = DataRoot.filePath(QStringLiteral("undo/"));
        QDir().mkpath(Path_Temp);
        ApplicationFormClosed.store(false);
        // Starts from an empty table, so the tests see just the entries that
        // FillVisualTrackCommandEntries sets.
        TVisualTrackServices track;
        FillVisualTrackCommandEntries(track);
        SetVisualTrackServices(track);

        const QString name = DataRoot.filePath(QStringLiteral("entries.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        // The count has to match the sections written by the loop: 2 goes with TrackInfos_0 and
        // TrackInfos_1, which get the addresses 0 and 1. The tests find the tracks' commands by
        // these addresses.
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        for (int i = 0; i < 2; ++i) {
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QStringLiteral("TMirevoObjectSpurControl"));
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"), QString::number(i));
        }
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        ASSERT_EQ(Control->TrackCount(), 2);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        M = Control->MehrSpurProjektPtr()->CommandListManager();
    }
    void TearDown() override {
        // The entries are emptied while the window still exists, and the base class takes the
        // window down last.
        SetVisualTrackServices({});
        ApplicationFormClosed.store(true);
        Path_Temp = FPathTempBefore;
        MainWindowFixture::TearDown();
    }

    // A media load-object command on the first object track, 10 s to 20 s,
    // playing its video from 2 s.
    TMirevoObjectLoadObjectCommand* MakeMediaCommand() {
        // Held until the return, so the command is created, filled and made the actual one under a
        // single access.
        TCommandAccess access(M, true);
        auto* c = new TMirevoObjectLoadObjectCommand(M);
        c->SetAddress(0);
        c->SetStartZeit(10 * cEntriesSec);
        c->SetDauer(10 * cEntriesSec);
        c->GetParentCommandList();
        // Streaming makes this a media command. A load command without it yields nothing from
        // MediaLocatorCommand, as the second test checks.
        c->SetStreamVideo(true);
        c->StreamingMediaDataObject()->SetPlayFromPos(2 * cEntriesSec);
        // A menu action carries no command with it, so the command is selected and made the actual
        // one before a test triggers anything.
        c->SetSelected(true);
        M->SetActualCommand(c);
        return c;
    }
    // Returns the live load-object commands at an address. Those marked as deleted are left out,
    // so an undone command does not count even if its list still holds it. An address without a
    // list gives an empty result.
    std::vector<TMirevoObjectLoadObjectCommand*> LoadObjectsAt(int Address) {
        std::vector<TMirevoObjectLoadObjectCommand*> result;
        TCommandList* list = M->GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Address, false);
        for (int i = 0; list && i < list->CommandCount(); ++i)
            if (auto* c = dynamic_cast<TMirevoObjectLoadObjectCommand*>(list->GetCommand(i)); c && !c->CommandDeleted())
                result.push_back(c);
        return result;
    }

    // Both pointers are borrowed from the open window and its project; the fixture never deletes
    // them.
    TMehrSpurControl* Control = nullptr;
    TCommandListmanager* M = nullptr;
    QString FPathTempBefore;
};

TEST_F(VisualTrackEntriesWiring, TheMediaItemsPlayFromAndSplitAtTheLocator) {
    TMirevoObjectLoadObjectCommand* c = MakeMediaCommand();
    TMainWindowMenus* menus = Window->Menus();
    // Reads the value anew at each call, so one lambda serves after every action.
    const auto mediaTime = [c] { return c->StreamingMediaDataObject()->PlayFromPos(); };

    // The items apply only with the locator within the command.
    Control->SetLocator(25 * cEntriesSec);
    // The popup handler is run again after each locator move because it updates the items' enabled
    // state. At 25 s the locator is past the command's end at 20 s, so the item is shown but
    // disabled.
    menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    EXPECT_TRUE(menus->MenuItem_streamingMEDIA_PlayFromLocator_NoCut->isVisible());
    EXPECT_FALSE(menus->MenuItem_streamingMEDIA_PlayFromLocator_NoCut->isEnabled());
    Control->SetLocator(15 * cEntriesSec);
    menus->PopupMenu_Mirevo_LoadImageCommandPopup();
    ASSERT_TRUE(menus->MenuItem_streamingMEDIA_PlayFromLocator_NoCut->isEnabled());

    // No cut: the media time under the locator becomes the start's.
    menus->MenuItem_streamingMEDIA_PlayFromLocator_NoCut->trigger();
    // The locator is 5 s into the command and the media began at 2 s: 2 + (15 - 10) = 7 s.
    EXPECT_EQ(mediaTime(), 7 * cEntriesSec);
    EXPECT_EQ(c->StartZeit(), 10 * cEntriesSec);
    EXPECT_EQ(c->EndZeit(), 20 * cEntriesSec);

    // Cut at the front: the command starts at the locator, its end stays.
    Control->SetLocator(17 * cEntriesSec);
    menus->MenuItem_streamingMEDIA_PlayFromLocator_CutFront->trigger();
    // Continues from the previous result: 7 + (17 - 10) = 14 s. The command now lasts 3 s, from 17
    // s to 20 s.
    EXPECT_EQ(mediaTime(), 14 * cEntriesSec);
    EXPECT_EQ(c->StartZeit(), 17 * cEntriesSec);
    EXPECT_EQ(c->EndZeit(), 20 * cEntriesSec);

    // Split with a hard cut: the media goes on on the other object track.
    Control->ActualSpurControl = Control->GetTrackCtrl(0);
    // The first object track is made the actual one before the split, which leaves address 1 as
    // the other track.
    Control->SetLocator(18 * cEntriesSec);
    menus->MenuItem_streamingMEDIA_SplitAtLocator_Cut->trigger();
    EXPECT_EQ(c->EndZeit(), 18 * cEntriesSec);
    const std::vector<TMirevoObjectLoadObjectCommand*> continued = LoadObjectsAt(1);
    ASSERT_EQ(continued.size(), 1u);
    EXPECT_EQ(continued[0]->StartZeit(), 18 * cEntriesSec);
    EXPECT_EQ(continued[0]->EndZeit(), 20 * cEntriesSec);
    // The first part plays from 14 s at 17 s, so at the cut it has reached 14 + (18 - 17) = 15 s,
    // and the second part goes on from there without a gap.
    EXPECT_EQ(continued[0]->StreamingMediaDataObject()->PlayFromPos(), 15 * cEntriesSec);
    EXPECT_TRUE(continued[0]->StreamVideo());
    // One undo step removes the new command again.
    ASSERT_TRUE(Control->MehrSpurProjektPtr()->UndoManager()->Undo(1));
    EXPECT_TRUE(LoadObjectsAt(1).empty());
}

// Calls the entries directly through the service table, without the menus, on commands that are
// created but never given times.
TEST_F(VisualTrackEntriesWiring, ConversionsMenuFactsAndTheEditMarkerReachTheCommands) {
    const TVisualTrackServices& S = VisualTrackServices();
    TCommandAccess access(M, true);
    auto* modifier = new TMirevoModifierLoadObjectCommand(M);
    auto* parameters = new TMirevoObjectSetParametersCommand(M);
    auto* load = new TMirevoObjectLoadObjectCommand(M);

    EXPECT_FALSE(S.HasObject(*modifier));
    // Setting the name is enough: the test creates no mask.png.
    modifier->SetModifierImageFile(DataRoot.filePath(QStringLiteral("mask.png")));
    EXPECT_TRUE(S.HasObject(*modifier));
    EXPECT_FALSE(S.HasObject(*load)) << "no modifier command";

    EXPECT_TRUE(S.HasDefaultParameters(*parameters));
    // Changes one value inside the status structure and one outside it before asking again.
    parameters->SetParametersStatus.DrawOrder = 7;
    parameters->LightCastsShadows[0] = true;
    EXPECT_FALSE(S.HasDefaultParameters(*parameters));
    S.SetDefaultParameters(*parameters);
    EXPECT_TRUE(S.HasDefaultParameters(*parameters));
    // Compared with the default itself, so that the reset is not judged by HasDefaultParameters
    // alone.
    EXPECT_EQ(parameters->SetParametersStatus.DrawOrder, MirevoDefaultSetParametersStatus().DrawOrder);

    const std::optional<TLoadObjectCommandInfo> modifierInfo = S.LoadObjectCommand(Control, modifier);
    ASSERT_TRUE(modifierInfo.has_value());
    EXPECT_TRUE(modifierInfo->ModifierImage);
    // A command of another kind gives an empty optional, not an info with default values.
    EXPECT_FALSE(S.LoadObjectCommand(Control, parameters).has_value());
    EXPECT_FALSE(S.MediaLocatorCommand(Control, load).has_value()) << "no media streams";

    S.SetEditMarkerPosition(42);
    EXPECT_EQ(MirevoASCBoundaries().MarkerPosition, 42);
    // Clearing the commands in progress also resets the marker, where -1 stands for no position.
    M->ClearCommandsInProgress(nullptr, true);
    EXPECT_EQ(MirevoASCBoundaries().MarkerPosition, -1) << "released with the commands in progress";
}

}  // namespace
