// The main window's view, selection and edit-mode commands driven through
// their QActions and checked on the multitrack control of the open project:
// zoom, scroll, area, track selection and heights, info modes, edit modes
// and the mode settings.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/QMX_ValueFormatting.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>

#include <map>
#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

constexpr int64_t S = 10000000;  // one second in position units

class ViewModesActions : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        V = Window->View();
        Sel = Window->Selection();
        M = Window->Modes();
    }

    void OpenProject(int Tracks = 3) {
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("view.ZEL_Project_mirevo_zuzezuvo")), Tracks);
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        C = Window->ActiveMehrSpurControl();
        ASSERT_NE(C, nullptr);
        C->SetMaxPosition(3600 * S);
        C->SetSpurBearbeitungsModus(SBM_Normal);
    }

    TMainWindowView* V = nullptr;
    TMainWindowSelection* Sel = nullptr;
    TMainWindowModes* M = nullptr;
    TMehrSpurControl* C = nullptr;
};

TEST_F(ViewModesActions, EveryCommandIsANoOpWithoutAProjectAndShortcutsAreUnique) {
    std::map<QString, QString> keys;
    for (QAction* a : Window->findChildren<QAction*>()) {
        const QString key = a->shortcut().toString();
        if (key.isEmpty()) continue;
        EXPECT_TRUE(keys.emplace(key, a->objectName()).second)
            << key.toStdString() << ": " << a->objectName().toStdString() << " and " << keys[key].toStdString();
    }
    for (QObject* owner : {static_cast<QObject*>(V), static_cast<QObject*>(Sel), static_cast<QObject*>(M)})
        for (QAction* a : owner->findChildren<QAction*>()) a->trigger();
    EXPECT_EQ(Window->ActiveMehrSpurControl(), nullptr);
}

TEST_F(ViewModesActions, ZoomKeepsTheAnchorOrTheCentre) {
    OpenProject();
    struct TCase {
        const char* Name;
        QAction* Action;
        int64_t Locator;
        int64_t WantPosition;
        int64_t WantSpan;
    };
    // View 100 s .. 160 s (span 60 s) before every case.
    const TCase cases[] = {
        // The locator at 130 s (ratio 0.5) stays at the same x.
        {"10s at locator", V->Action_View_Zoom_10s, 130 * S, 125 * S, 10 * S},
        {"1min unchanged span", V->Action_View_Zoom_1min, 130 * S, 100 * S, 60 * S},
        // Locator at 115 s (ratio 0.25): 115 - 48 * 0.25 = 103 s.
        {"zoom in from menu", V->Action_View_Zoom_In, 115 * S, 103 * S, 48 * S},
        {"zoom out from menu", V->Action_View_Zoom_Out, 115 * S, 97 * S, 72 * S},
        // Locator outside the view, no selection, no area: the centre stays.
        {"1s keeps centre", V->Action_View_Zoom_1s, 10 * S, 130 * S - S / 2, S},
        {"10min keeps centre", V->Action_View_Zoom_10min, 10 * S, 0, 600 * S},
    };
    for (const TCase& c : cases) {
        C->SetAreaStop(C->AreaStart());
        C->SetPositionBereich(100 * S, 60 * S);
        C->SetLocator(c.Locator);
        c.Action->trigger();
        EXPECT_EQ(C->Position(), c.WantPosition) << c.Name;
        EXPECT_EQ(C->Bereich(), c.WantSpan) << c.Name;
    }
    // "10min" from 130 s centre asks for -170 s; the bar clamps at 0.
    EXPECT_EQ(V->Action_Tracks_Zoom_DoLastZoom->data().value<QObject*>(), V->Action_View_Zoom_10min);
}

TEST_F(ViewModesActions, ScrollAndAreaCommands) {
    OpenProject();
    C->SetPositionBereich(100 * S, 60 * S);
    C->SetLocator(200 * S);
    // Without an area the area scrolls and "Show area" do nothing.
    C->SetAreaStop(C->AreaStart());
    for (QAction* a :
         {V->Action_View_Scroll_ScrollToAreaStart, V->Action_View_Scroll_ScrolltoAreaEnd, V->Action_View_Zoom_Area}) {
        a->trigger();
        EXPECT_EQ(C->Position(), 100 * S) << a->objectName().toStdString();
        EXPECT_EQ(C->Bereich(), 60 * S) << a->objectName().toStdString();
    }
    // "End to locator" without an area marks from 0; the area button then
    // repeats "End to locator" itself.
    V->Action_Area_EndToLocator->trigger();
    EXPECT_EQ(C->AreaStart(), 0);
    EXPECT_EQ(C->AreaStop(), 200 * S);
    EXPECT_EQ(V->Action_Tracks_Area_DoLastArea->data().value<QObject*>(), V->Action_Area_EndToLocator);
    V->Action_Area_Remove->trigger();
    EXPECT_EQ(C->AreaStop(), C->AreaStart());
    EXPECT_EQ(V->Action_Tracks_Area_DoLastArea->data().value<QObject*>(), M->Action_Area_CreateWithTheMouse);
    // "Start to locator" without an area marks from the locator to the end.
    V->Action_Area_StartToLocator->trigger();
    EXPECT_EQ(C->AreaStart(), 200 * S);
    EXPECT_GT(C->AreaStop(), 200 * S);
    V->Action_Area_StartTo0->trigger();
    EXPECT_EQ(C->AreaStart(), 0);

    // Area 40 s .. 80 s: centring and "Show area" with the 0.1 margin.
    C->SetAreaStart(40 * S);
    C->SetAreaStop(80 * S);
    V->Action_View_Scroll_ScrollToAreaStart->trigger();
    EXPECT_EQ(C->Position(), 10 * S);
    V->Action_View_Scroll_ScrolltoAreaEnd->trigger();
    EXPECT_EQ(C->Position(), 50 * S);
    // (The margin factor is a float: a few units off the exact values.)
    V->Action_View_Zoom_Area->trigger();
    EXPECT_NEAR(double(C->Bereich()), double(50 * S), 10.0);
    EXPECT_NEAR(double(C->Position()), double(35 * S), 10.0);
    V->Action_View_Scroll_ScrollTo0->trigger();
    EXPECT_EQ(C->Position(), 0);
    V->Action_View_Scroll_ScrollToEndOfProject->trigger();
    EXPECT_EQ(C->Position(), C->ScrollBar()->Max() - C->Bereich());
    EXPECT_EQ(V->Action_Tracks_Scroll_DoLastScroll->data().value<QObject*>(),
              V->Action_View_Scroll_ScrollToEndOfProject);
    V->Action_Area_EntireProject->trigger();
    EXPECT_EQ(C->AreaStart(), 0);
    EXPECT_GE(C->AreaStop(), C->MaxPosition());
}

TEST_F(ViewModesActions, TrackSelectionAndHeights) {
    OpenProject();
    Sel->Action_Tracks_Select_All->trigger();
    for (int i = 0; i < C->TrackCount(); ++i) EXPECT_TRUE(C->GetTrackCtrl(i)->TrackSelected());
    EXPECT_EQ(Sel->Action_Tracks_Select_DoLastSelect->data().value<QObject*>(), Sel->Action_Tracks_Select_None);
    Sel->Action_Tracks_Select_None->trigger();
    for (int i = 0; i < C->TrackCount(); ++i) EXPECT_FALSE(C->GetTrackCtrl(i)->TrackSelected());
    EXPECT_EQ(Sel->Action_Tracks_Select_DoLastSelect->data().value<QObject*>(), Sel->Action_Tracks_Select_All);

    // Nothing selected: every track gets the height.
    // (The track's height carries the panel's minimum besides the predefined
    // value, so the check compares tracks with each other.)
    Sel->Action_Tracks_Size_Small->trigger();
    const int small = C->GetTrackCtrl(0)->height();
    EXPECT_LE(small, C->GetTrackCtrl(0)->PredefinedTrackHeight(pth_Minimum) + 2);
    for (int i = 0; i < C->TrackCount(); ++i) EXPECT_EQ(C->GetTrackCtrl(i)->height(), small) << i;
    // One selected track: only it changes.
    C->GetTrackCtrl(1)->SetTrackSelected(true);
    Sel->Action_Tracks_Size_Big->trigger();
    EXPECT_GE(C->GetTrackCtrl(1)->height(), C->GetTrackCtrl(1)->PredefinedTrackHeight(pth_Big) - 2);
    EXPECT_EQ(C->GetTrackCtrl(0)->height(), small);
    EXPECT_EQ(C->GetTrackCtrl(2)->height(), small);
    EXPECT_EQ(Sel->Action_Tracks_Size_DoLastSize->data().value<QObject*>(), Sel->Action_Tracks_Size_Big);

    // Header commands: (un)select all follows the opposite of the clicked track.
    Sel->SelectAllTracks(C->GetTrackCtrl(1));
    for (int i = 0; i < C->TrackCount(); ++i) EXPECT_FALSE(C->GetTrackCtrl(i)->TrackSelected());
    Sel->SelectAllTracks(C->GetTrackCtrl(0));
    for (int i = 0; i < C->TrackCount(); ++i) EXPECT_TRUE(C->GetTrackCtrl(i)->TrackSelected());
    Sel->SelectTrack(C->GetTrackCtrl(2));
    EXPECT_FALSE(C->GetTrackCtrl(2)->TrackSelected());
}

TEST_F(ViewModesActions, InformationModesAndRectangleSelect) {
    OpenProject();
    struct TCase {
        QAction* Action;
        int Header;
        int Track;
    };
    const TCase cases[] = {
        {Sel->Action_InformationsMode_Headerpanel_Data, 1, 0},
        {Sel->Action_InformationsMode_Headerpanel_Comments, 2, 0},
        {Sel->Action_InformationsMode_Headerpanel_Toggler, 0, 0},
        {Sel->Action_InformationsMode_Headerpanel_Toggler, 1, 0},
        {Sel->Action_InformationsMode_Track_Data, 1, 1},
        {Sel->Action_InformationsMode_Tracks_Toggler, 1, 0},
        {Sel->Action_InformationsMode_Headerpanel_OFF, 0, 0},
    };
    for (const TCase& c : cases) {
        c.Action->trigger();
        EXPECT_EQ(Sel->InformationsMode_Headerpanel(), c.Header) << c.Action->objectName().toStdString();
        EXPECT_EQ(Sel->InformationsMode_Track(), c.Track) << c.Action->objectName().toStdString();
    }
    Sel->Action_Commands_Select_WithinMouseRectangle->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_SelectRect);
    // Locked: no rectangle select.
    C->SetSpurBearbeitungsModus_Locked();
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    Sel->Action_Commands_Select_WithinMouseRectangle->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
}

TEST_F(ViewModesActions, EditModesSwitchAndReturnToNormal) {
    OpenProject();
    struct TCase {
        QAction* Action;
        TSBMModus Mode;
        bool Insert;
    };
    const TCase cases[] = {
        {M->Action_Area_CreateWithTheMouse, SBM_MarkArea, false},
        {M->Action_EditMode_Wave_InsertSample, SBM_InsertWaveSample, true},
        {M->Action_EditMode_Wave_InsertVolumePoints, SBM_InsertWaveVolumePoints, true},
        {M->Action_EditMode_DLOK_InsertFadeCommands, SBM_InsertDLOKFadeCommands, true},
        {M->Action_EditMode_DLOK_InsertIRcommands, SBM_InsertDLOKIRCommands, true},
        {M->Action_EditMode_mirevo_InsertSingleCommand, SBM_InsertSubTrackCommands_Single, true},
        {M->Action_EditMode_DMX_InsertFadeCommands, SBM_InsertDMXCommands_Single, true},
    };
    for (const TCase& c : cases) {
        const std::string name = c.Action->objectName().toStdString();
        c.Action->trigger();
        EXPECT_EQ(C->SpurBearbeitungsModus(), c.Mode) << name;
        if (c.Insert)
            EXPECT_EQ(M->Action_Edit_Commands_Insert_DoLastInsert->data().value<QObject*>(), c.Action) << name;
        c.Action->trigger();
        EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal) << name;
    }
    EXPECT_EQ(V->Action_Tracks_Area_DoLastArea->data().value<QObject*>(), M->Action_Area_CreateWithTheMouse);
    // The last mode comes back with the edit-mode button; twice leaves it.
    M->Action_Modes_ActualEditMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_InsertDMXCommands_Single);
    M->Action_Modes_ActualEditMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    // Insert control commands is the subtrack insert mode, and a second
    // trigger leaves it; locked refuses all.
    M->Action_EditMode_Wave_InsertSample->trigger();
    M->Action_EditMode_InsertControlCommands->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
    M->Action_EditMode_InsertControlCommands->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    C->SetSpurBearbeitungsModus_Locked();
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    M->Action_Area_CreateWithTheMouse->trigger();
    M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
}

TEST_F(ViewModesActions, InsertModeWalkFollowsTheTrackKind) {
    OpenProject();
    int kind = 1;
    M->TrackKindAtMouse = [&kind] { return kind; };
    // Wave track: 6 -> 7 -> (8 is wave too) -> ... back to normal.
    M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_InsertWaveSample);
    M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_InsertWaveVolumePoints);
    for (int i = 0; i < 5 && C->SpurBearbeitungsModus() != SBM_Normal; ++i)
        M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_EQ(M->Last_SpurBearbeitungsModus, SBM_Normal);
    // A control track only offers the subtrack insert mode.
    kind = 4;
    M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_InsertSubTrackCommands_Single);
    M->Action_ToggleToNextInsertCommandsMode->trigger();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
}

TEST_F(ViewModesActions, ModeSettingCycles) {
    // Grid OFF -> show -> snap -> OFF; the main action's tag marks the change.
    for (int want : {1, 2, 0}) {
        M->Action_Modes_Grid->setData(0);
        M->Action_Modes_Grid->trigger();
        EXPECT_EQ(M->GridMode(), want);
        EXPECT_EQ(M->Action_Modes_Grid->data().toInt(), -1);
    }
    // ASC Off -> Single -> On -> Off.
    for (int want : {2, 1, 0}) {
        M->Action_Modes_ASC->trigger();
        EXPECT_EQ(M->ASCMode(), want);
    }
    M->Action_Modes_ChangeValues->trigger();
    EXPECT_TRUE(M->Action_Modes_ChangeValues_MUL->isChecked());
    M->Action_Modes_ChangeValues->trigger();
    EXPECT_TRUE(M->Action_Modes_ChangeValues_ADD->isChecked());
    // Insert values Default -> Actual -> Prev -> Default; the window keeps it.
    for (TInsertValuesMode want : {ivActual, ivPrevCommand, ivDefault}) {
        M->Action_ShortCut_Modes_Toggle_InsertValuesMode->trigger();
        EXPECT_EQ(M->InsertValuesMode(), want);
        EXPECT_EQ(Window->InsertValuesMode, int(want));
    }
    // Interpolation steps 0..5 and wraps; exactly the matching action is checked.
    M->InterpolationActions[5]->trigger();
    M->Action_Modes_InsertValuesInterpolationMode->trigger();
    EXPECT_EQ(M->InsertValuesInterpolationMode(), iviPrevCommand);
    M->Action_Modes_InsertValuesInterpolationMode->trigger();
    EXPECT_EQ(M->InsertValuesInterpolationMode(), iviLinear);
    for (size_t i = 0; i < M->InterpolationActions.size(); ++i)
        EXPECT_EQ(M->InterpolationActions[i]->isChecked(), i == 1) << i;
    M->Action_Modes_SwapSnapMode->trigger();
    EXPECT_TRUE(M->Action_Modes_SwapSnapMode->isChecked());

    // Single mode: Alt held turns it on from the second query; the first
    // query after release turns it off, whatever it was before.
    M->Action_Modes_SingleMode->setChecked(false);
    EXPECT_FALSE(M->Action_Modes_SingleMode_Active(true));
    EXPECT_TRUE(M->Action_Modes_SingleMode_Active(true));
    EXPECT_FALSE(M->Action_Modes_SingleMode_Active(false));
    M->Action_Modes_SingleMode->trigger();
    EXPECT_TRUE(M->Action_Modes_SingleMode_Active(false));
}

TEST_F(ViewModesActions, FineStepsSnapAndClamp) {
    constexpr double ms = 10000.0;
    struct TCase {
        QAction* Action;
        double From;
        double Want;
    };
    // X-fine snaps to multiples of 50 ms and keeps at least 1 ms.
    const TCase xCases[] = {
        {M->Action_Modes_XFine_Increment, 120 * ms, 150 * ms},
        {M->Action_Modes_XFine_Decrement, 150 * ms, 100 * ms},
        {M->Action_Modes_XFine_Decrement, 40 * ms, 1 * ms},
        {M->Action_Modes_XFine_Reset, 7 * ms, 100 * ms},
    };
    for (const TCase& c : xCases) {
        Manager->SetXFine_Length(c.From);
        c.Action->trigger();
        EXPECT_DOUBLE_EQ(Manager->XFine_Length(), c.Want) << c.Action->objectName().toStdString();
    }
    const TCase yCases[] = {
        {M->Action_Modes_YFine_Increment, 0.5, 5.0},
        {M->Action_Modes_YFine_Decrement, 5.0, 0.5},
        {M->Action_Modes_YFine_Decrement, -2.0, 0.0},
        {M->Action_Modes_YFine_Reset, 3.0, 0.1},
    };
    for (const TCase& c : yCases) {
        Manager->SetYFine_Multiplikator(c.From);
        c.Action->trigger();
        EXPECT_DOUBLE_EQ(Manager->YFine_Multiplikator(), c.Want) << c.Action->objectName().toStdString();
    }
}

// The wheel over a track, with keys and buttons held, as the window sees it
// before the track does.
TEST_F(ViewModesActions, MouseWheelScrollsZoomsAndLeavesOthersAlone) {
    OpenProject();
    Window->resize(900, 600);
    Window->show();
    QCoreApplication::processEvents();
    // The middle of the timeline, wherever the tracks are scrolled to.
    QWidget* track = C;
    const QPoint local = C->rect().center();
    const auto wheel = [&](QWidget* Target, QPoint Pos, QPoint Angle, Qt::KeyboardModifiers Keys,
                           Qt::MouseButtons Buttons = Qt::NoButton) {
        QWheelEvent event(QPointF(Pos), QPointF(Target->mapToGlobal(Pos)), QPoint(), Angle, Buttons, Keys,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &event);
    };
    struct TCase {
        const char* Name;
        QPoint Angle;
        Qt::KeyboardModifiers Keys;
        Qt::MouseButtons Buttons;
        int64_t WantSpan;    // 0: unchanged
        bool PositionMoves;  // the left edge moves without a zoom
        bool TracksMove;     // the track container moves or grows
    };
    constexpr int64_t span = 60 * S;
    const TCase cases[] = {
        {"ctrl down zooms in", {0, -120}, Qt::ControlModifier, Qt::NoButton, std::llround(span * 0.8), false, false},
        {"ctrl up zooms out", {0, 120}, Qt::ControlModifier, Qt::NoButton, std::llround(span * 1.2), false, false},
        {"ctrl with left button",
         {0, -120},
         Qt::ControlModifier,
         Qt::LeftButton,
         std::llround(span * 0.8),
         false,
         false},
        {"shift scrolls the time", {0, 120}, Qt::ShiftModifier, Qt::NoButton, 0, true, false},
        {"sideways wheel scrolls the time", {120, 0}, Qt::NoModifier, Qt::NoButton, 0, true, false},
        {"plain wheel scrolls the tracks", {0, -120}, Qt::NoModifier, Qt::NoButton, 0, false, true},
        {"ctrl+shift zooms the tracks",
         {0, -120},
         Qt::ControlModifier | Qt::ShiftModifier,
         Qt::NoButton,
         0,
         false,
         true},
        {"alt does nothing", {0, -120}, Qt::AltModifier, Qt::NoButton, 0, false, false},
        {"right button does nothing", {0, -120}, Qt::NoModifier, Qt::RightButton, 0, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        C->SetPositionBereich(100 * S, span);
        C->SetLocator(130 * S);
        // A container taller than the view, scrolled into the middle.
        C->MehrSpurPanel()->Setze_Height(3000, false, false);
        C->MehrSpurPanel()->Setze_Top(-500, false);
        const QRect tracksBefore = C->MehrSpurPanel()->geometry();
        wheel(track, local, c.Angle, c.Keys, c.Buttons);
        EXPECT_EQ(C->Bereich(), c.WantSpan ? c.WantSpan : span);
        if (!c.WantSpan) EXPECT_EQ(C->Position() != 100 * S, c.PositionMoves);
        EXPECT_EQ(C->MehrSpurPanel()->geometry() != tracksBefore, c.TracksMove);
    }
    // Shift + wheel up moves the view back in time by 40 wheel steps' worth
    // of pixels.
    C->SetPositionBereich(100 * S, span);
    const double perPixel = C->SamplesPerPixel();
    wheel(track, local, {0, 120}, Qt::ShiftModifier);
    EXPECT_EQ(C->Position(), std::llround(100.0 * S - perPixel * 40.0));

    // Outside the timeline (the window's status line) the wheel is not taken.
    C->SetPositionBereich(100 * S, span);
    auto* outside = Window->findChild<QWidget*>(QStringLiteral("Panel_StatusLine"));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(V->FormMouseWheel(outside, outside->mapToGlobal(outside->rect().center()), -120, Qt::ControlModifier,
                                   Qt::NoButton, false));
    EXPECT_EQ(C->Bereich(), span);
    // The upper tool area above the tabs scrolls itself.
    auto* upper = Window->findChild<QWidget*>(QStringLiteral("ScrollBox_Oben"));
    ASSERT_NE(upper, nullptr);
    ASSERT_TRUE(upper->isVisible());
    EXPECT_FALSE(V->FormMouseWheel(upper, upper->mapToGlobal(upper->rect().center()), -120, Qt::ControlModifier,
                                   Qt::NoButton, false));
    EXPECT_EQ(C->Bereich(), span);
}

TEST_F(ViewModesActions, GridAndFineFieldsStoreTypedValuesAndRefuseBadText) {
    OpenProject();
    QLineEdit edit;
    const auto typed = [&edit](const QString& Text) {
        edit.setText(Text);
        edit.setModified(true);
        return &edit;
    };
    Manager->SetGrid_Length(2.0 * S);
    Manager->SetGrid_Offset(0);
    // Unchanged text is not read again.
    edit.setText(QStringLiteral("0:00:05.000"));
    EXPECT_FALSE(V->Grid_LengthEdited(&edit));
    EXPECT_TRUE(V->Grid_LengthEdited(typed(QStringLiteral("0:00:05.000"))));
    EXPECT_DOUBLE_EQ(Manager->Grid_Length(), 5.0 * S);
    EXPECT_TRUE(V->Grid_OffsetEdited(typed(QStringLiteral("0:00:01.500"))));
    EXPECT_EQ(Manager->Grid_Offset(), 15 * S / 10);
    EXPECT_TRUE(V->XFineEdited(typed(QStringLiteral("0:00:00.250"))));
    EXPECT_DOUBLE_EQ(Manager->XFine_Length(), 0.25 * S);
    // Text that is no time changes nothing.
    for (const char* bad : {"abc", "", "-0:00:01.000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(V->Grid_LengthEdited(typed(QString::fromLatin1(bad))));
        EXPECT_FALSE(V->Grid_OffsetEdited(typed(QString::fromLatin1(bad))));
        EXPECT_FALSE(V->XFineEdited(typed(QString::fromLatin1(bad))));
    }
    EXPECT_DOUBLE_EQ(Manager->Grid_Length(), 5.0 * S);
    EXPECT_EQ(Manager->Grid_Offset(), 15 * S / 10);
    EXPECT_DOUBLE_EQ(Manager->XFine_Length(), 0.25 * S);

    // The Y-fine factor waits for the mouse button and reads a plain number.
    EXPECT_FALSE(V->YFineEdited(typed(QStringLiteral("2.5")), true));
    EXPECT_TRUE(V->YFineEdited(&edit, false));
    EXPECT_DOUBLE_EQ(Manager->YFine_Multiplikator(), 2.5);
    EXPECT_FALSE(V->YFineEdited(typed(QStringLiteral("x1")), false));
    EXPECT_DOUBLE_EQ(Manager->YFine_Multiplikator(), 2.5);
    V->YFineMouseUpDown(&edit, true);
    EXPECT_DOUBLE_EQ(Manager->YFine_Multiplikator(), 25.0);
    EXPECT_EQ(edit.text(), FloatToStrShort(25.0f, 3));
    V->YFineMouseUpDown(&edit, false);
    V->YFineMouseUpDown(&edit, false);
    EXPECT_DOUBLE_EQ(Manager->YFine_Multiplikator(), 0.25);

    // The window's grid field takes what is typed into it.
    auto* field = Window->findChild<QLineEdit*>(QStringLiteral("MouseUpDownEdit_Grid_Length"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isReadOnly());
    field->setText(QStringLiteral("0:00:02.000"));
    field->setModified(true);
    emit field->editingFinished();
    EXPECT_DOUBLE_EQ(Manager->Grid_Length(), 2.0 * S);
}

TEST_F(ViewModesActions, ShowSelectedCommandsAndFitACommandToTheWindow) {
    OpenProject();
    Window->show();
    TCommandListmanager* manager = C->MehrSpurProjektPtr()->CommandListManager();
    const auto add = [&](int64_t Start, int64_t Length) {
        TCommandAccess access(manager, true);
        auto* command = new tltest::TBarCommand(manager);
        command->SetAddress(0);
        command->SetStartZeit(Start);
        command->SetDauer(Length);
        command->GetParentCommandList();
        return static_cast<TCustomCommand*>(command);
    };
    TCustomCommand* shortOne = add(200 * S, S / 20);
    TCustomCommand* longOne = add(20 * S, 10 * S);
    struct TCase {
        const char* Name;
        TCustomCommand* Selected;
        bool FromProgram;
        double WantPosition;
        double WantSpan;
    };
    // View 100 s .. 160 s before every case; margin factor 0.1.
    const TCase cases[] = {
        // Shorter than 100 ms: the span stays, the view moves to it.
        {"short selection", shortOne, false, 200.0 * S - 6.0 * S, 60.0 * S},
        // 10 s: 10 / 0.8 = 12.5 s, starting a tenth of it before.
        {"long selection", longOne, false, 20.0 * S - 1.25 * S, 12.5 * S},
        // From program code the margins are three times wider.
        {"from program", longOne, true, 20.0 * S - 7.5 * S, 25.0 * S},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        C->SetPositionBereich(100 * S, 60 * S);
        manager->UnSelectAll(nullptr);
        manager->SetActualCommand(nullptr);
        manager->Select(c.Selected);
        V->Zoom_Selected(c.FromProgram);
        EXPECT_NEAR(double(C->Position()), c.WantPosition, 100.0);
        EXPECT_NEAR(double(C->Bereich()), c.WantSpan, 100.0);
    }
    // From program code a visible actual command keeps the view.
    C->SetPositionBereich(100 * S, 60 * S);
    manager->SetActualCommand(add(130 * S, S));
    V->Zoom_Selected(true);
    EXPECT_EQ(C->Position(), 100 * S);
    EXPECT_EQ(C->Bereich(), 60 * S);

    // "Fit to window": the command's length plus a tenth on each side.
    manager->SetActualCommand(longOne);
    V->ZoomCommandToWindow();
    EXPECT_NEAR(double(C->Bereich()), 12.5 * S, 100.0);
    EXPECT_NEAR(double(C->Position()), 18.75 * S, 100.0);
}

}  // namespace
