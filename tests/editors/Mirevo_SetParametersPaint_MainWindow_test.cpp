// The object set-parameters commands on an object track of the main window:
// each paints a block at its start with the start marker; a command that
// sets anything is shaded up to the next command, one that sets only the
// defaults is not; a command whose next command starts 2 pixels later is a
// vertical line only. The audio-volume command offers one handle lane per
// mixer channel on the same track.
#include "mainwindow/MainWindowTestFixture.h"

#include "audio/WaveMixer.h"
#include "foundation/Global_DataFolders.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/SearchPathServices.h"
#include "support/TestSupport.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include <QDir>
#include <QImage>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

constexpr int64_t SpSec = 10000000;

class SetParametersPaintMainWindow : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        QDir().mkpath(Path_Temp);
        const QString name = DataRoot.filePath(QStringLiteral("setparameters.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("0"));
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        M = Control->MehrSpurProjektPtr()->CommandListManager();
        Window->resize(1200, 900);
        Window->show();
        ASSERT_TRUE(zeltest::WaitUntil([this] { return Track() && Track()->width() > 400; }));
        Control->SetPositionBereich(0, 30 * SpSec);
        Control->UpdatePlayPositionGraphics();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
    }

    TMirevoObjectSpurControl* Track() { return dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(0)); }

    template <class T>
    T* Add(int64_t Start) {
        TCommandAccess access(M, true);
        auto* command = new T(M);
        command->SetAddress(0);
        command->SetStartZeit(Start);
        command->GetParentCommandList();
        return command;
    }
    // Shows the subtrack row of Class and answers its number.
    int ShowRow(const TCustomCommandClass& Class) {
        const int nr = dynamic_cast<const TCustomSubTrackCommandClass&>(Class).SubTrackNr();
        Track()->SetSubTrackVisible(nr, true);
        return nr;
    }
    QImage Picture() {
        Track()->update();
        QCoreApplication::processEvents();
        return Track()->grab().toImage();
    }

    TSearchPathServices SavedSearchPathServices;
    TMehrSpurControl* Control = nullptr;
    TCommandListmanager* M = nullptr;
};

TEST_F(SetParametersPaintMainWindow, BlocksAndShadesOnTheTrack) {
    const int nr = ShowRow(TMirevoObjectSetParametersCommand::Class());
    TMirevoObjectSpurControl* T = Track();
    // A sets a draw order, B and C set nothing; C starts 2 pixels after B.
    auto* a = Add<TMirevoObjectSetParametersCommand>(5 * SpSec);
    a->SetParametersStatus.DrawOrder = 3;
    auto* b = Add<TMirevoObjectSetParametersCommand>(15 * SpSec);
    const int xb = T->PositionToPixel(b->PossibleStartZeit(), false);
    int64_t cStart = b->PossibleStartZeit();
    while (T->PositionToPixel(cStart, false) < xb + 2) cStart += SpSec / 1000;
    auto* c = Add<TMirevoObjectSetParametersCommand>(cStart);
    ASSERT_FALSE(a->AllValuesAreDefault());
    ASSERT_TRUE(b->AllValuesAreDefault());

    const QImage picture = Picture();
    const int top = T->SubTrackY(nr) + 1;
    const int bottom = T->SubTrackBottom(nr);
    const int mid = (top + bottom) / 2;
    const int height = bottom - top;
    ASSERT_GT(height, 8);
    const int xa = T->PositionToPixel(a->PossibleStartZeit(), false);
    const int xc = T->PositionToPixel(c->PossibleStartZeit(), false);
    const QColor frame = T->CommandColor(stcUnSelected);
    const QColor ground = picture.pixelColor(xc + height + 40, mid);  // after C: not shaded
    // The start lines (in the frame colour, blended with A's shade where it
    // meets it) and A's marker.
    const auto dark = [&](int X, int Y) {
        const QColor p = picture.pixelColor(X, Y);
        return std::abs(p.red() - frame.red()) < 48 && std::abs(p.green() - frame.green()) < 48 &&
               std::abs(p.blue() - frame.blue()) < 48;
    };
    EXPECT_TRUE(dark(xa, mid));
    EXPECT_EQ(picture.pixelColor(xa + 1, top + 1), frame);
    EXPECT_TRUE(dark(xb, mid));
    EXPECT_TRUE(dark(xc, mid));
    // A is shaded beyond its block up to B; B (default) and its 2-pixel gap are not.
    EXPECT_NE(picture.pixelColor(xa + height + 20, mid), ground);
    EXPECT_NE(picture.pixelColor(xb - 3, mid), ground);
    EXPECT_EQ(picture.pixelColor(xb + 1, mid), ground);
    EXPECT_NE(picture.pixelColor(xb + 1, top + 1), frame);  // no marker on a 2-pixel block
    // C's marker (its block is as wide as the row is high).
    EXPECT_EQ(picture.pixelColor(xc + 1, top + 1), frame);
    EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("set_parameters_track"))));
    // The pointer hits the block, not the shade behind it.
    EXPECT_EQ(T->FindAnyCommandAtPos(QPoint(xa + 8, mid)), a);
    EXPECT_EQ(T->FindAnyCommandAtPos(QPoint(xa - 1, mid)), a);
    EXPECT_EQ(T->FindAnyCommandAtPos(QPoint(xa + height + 20, mid)), nullptr);
    QRect extent;
    EXPECT_TRUE(a->IsPosInCommand(T, QPoint(xa + height / 2, mid), &extent, true));
    EXPECT_EQ(extent, QRect(QPoint(xa, top - 1), QPoint(xa + height + 1, bottom)));
    EXPECT_FALSE(a->IsPosInCommand(T, QPoint(xa + height + 20, mid), nullptr, true));
    EXPECT_FALSE(b->IsPosInCommand(T, QPoint(xb + 4, mid), nullptr, true));  // C is 2 pixels on
}

TEST_F(SetParametersPaintMainWindow, AudioVolumeOffersAHandleLanePerMixerChannel) {
    TWaveMixer mixer(nullptr);
    ASSERT_EQ(TWaveMixer::GlobalWaveMixer.load(), &mixer);
    ShowRow(TMirevoObjectAudioVolumeCommand::Class());
    auto* volume = Add<TMirevoObjectAudioVolumeCommand>(5 * SpSec);
    volume->SetDauer(5 * SpSec);
    EXPECT_EQ(volume->Used_Num_Values(), mixer.Channels());
    EXPECT_EQ(volume->Used_Value_Names(1), QStringLiteral("[1] Right"));
    M->Select(volume);
    M->SetActualCommand(volume);
    const QImage picture = Picture();
    const int x = Track()->PositionToPixel(volume->PossibleStartZeit(), false);
    const int y =
        Track()->SubTrackY(dynamic_cast<const TCustomSubTrackCommandClass&>(volume->ClassType()).SubTrackNr());
    EXPECT_NE(picture.pixelColor(x, y + 4), picture.pixelColor(x - 5, y + 4));  // the frame is drawn
    EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("audio_volume_track"))));
}

}  // namespace
