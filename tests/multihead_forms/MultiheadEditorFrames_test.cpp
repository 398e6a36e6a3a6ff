// The multi-head editor frames on a three-head preset of a preset manager
// that stands for the renderer's: fills write nothing back and only focused
// controls write; the aspect-ratio presets, the enabled-state rules and the
// black-out right click; the head count going 3 -> 4 -> 2 keeps the remaining
// heads; text that is no number keeps the value; Save, Save as (through the
// real save dialog) and Delete act on the presets folder; a selection after
// edits saves the edited preset first.

#include "foundation/Global_DataFolders.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

// A file that cannot be opened reads as empty text, so a check for its contents fails without
// further handling.
QString readPresetFile(const QString& File) {
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(F.readAll());
}

// Runs Check inside the next modal window once it shows; a dialog it left
// open is cancelled.
void whenModalShows(std::function<void(QWidget*)> Check) {
    // Must be called before the click that opens the dialog. That click does not return while the
    // modal window is open, and only a timer running in the window's own event loop can act in
    // between.
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Check] {
        QWidget* Modal = QApplication::activeModalWidget();
        // No modal window yet, or one that is not on screen: try again at the next tick.
        if (!Modal || !Modal->isVisible()) return;
        // Stopped before Check runs, since Check may process events itself and would otherwise be
        // entered a second time by the next tick.
        Poll->stop();
        Poll->deleteLater();
        Check(Modal);
        // Closing the dialog is what lets the blocked click return. Check may have closed it
        // already, hence the test for visibility.
        if (auto* Dialog = qobject_cast<QDialog*>(Modal); Dialog && Dialog->isVisible()) Dialog->reject();
    });
    Poll->start();
}

// Sets up a saved preset "Stage" with three heads in a temporary folder, managers standing in for
// the renderer's, and a shown, active editor frame that follows the current preset. Tests call
// IdleAction themselves, as the host would.
class MultiheadEditorFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals first: a dialog (the warp editor) would build them
        // later and point the folders away from the test's.
        InitGlobals();
        QDir(Dir.path()).mkpath(QStringLiteral("Multihead"));
        // The paths end in a slash because file names are simply appended to them. Only the
        // Multihead folder is made here.
        Path_Presets_Multihead = Dir.filePath(QStringLiteral("Multihead")) + QLatin1Char('/');
        Path_Presets_Warp = Dir.filePath(QStringLiteral("Warp")) + QLatin1Char('/');
        Path_Presets_SoftedgeMask = Dir.filePath(QStringLiteral("SoftedgeMask")) + QLatin1Char('/');
        TWindowLayerServices W;
        // Nothing is shown: the text is noted and the answer the test has chosen is returned.
        W.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Asked << Text;
            return Answer;
        };
        SetWindowLayerServices(W);
        Manager = std::make_unique<TManager>(&Renderer, true, QString());
        Warps = std::make_unique<TQMX_WarpConfiguration_Manager>(nullptr);
        Masks = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(nullptr);
        TMultiheadServices S;
        // The services hand out plain pointers. The fixture keeps the ownership of all three
        // managers.
        S.RendererPresetManager = [this] { return Manager.get(); };
        S.RendererWarpManager = [this] { return Warps.get(); };
        S.RendererSoftedgeMaskManager = [this] { return Masks.get(); };
        SetMultiheadServices(S);
        // Starts from the services already set, so that only InvalidateEditor is replaced.
        TMainWindowServices E = MainWindowServices();
        E.InvalidateEditor = [this] { ++Invalidated; };
        SetMainWindowServices(E);

        TPreset* C = Manager->CurrentPreset();
        C->SetName(QStringLiteral("Stage"));
        C->SetAdaptersCount(3);
        C->SetMode(pmLeftToRight);
        for (int i = 0; i < 3; ++i) C->SetHeadDescription(i, QStringLiteral("Beamer %1").arg(i));
        // The one head value that differs on purpose. Later tests look for this 0.5 to see that
        // head 1 survived.
        C->GetAdapterConfig(1)->Offset_CamDirection = {0.5f, 0, 0};
        C->Description() = QStringList{QStringLiteral("Main hall")};
        // Puts the "Stage" file into the folder, which the preset list and the save and delete
        // tests rely on.
        ASSERT_TRUE(C->Save(QString(), true, false));

        Frame = new TFrame_MultiheadEditor;
        Frame->resize(1100, 700);
        Frame->show();
        Frame->activateWindow();
        // A control has the keyboard focus only in an active window, and the frame stores an edit
        // only from a focused control.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame));
        Frame->SetAssignedAdapterConfigurator(Manager.get());
        Frame->SetUpdateToCurrentPresetOfAssignedConfigurator(true);
        // Clears what assigning the preset may have set, so that a later Changed() comes from the
        // test's own edit.
        Frame->SetChanged(false);
    }

    void TearDown() override {
        // The frame goes first, since it works on a preset that belongs to the manager.
        delete Frame;
        Manager.reset();
        SetMultiheadServices({});
        SetWindowLayerServices({});
    }

    TPreset* Current() { return Manager->CurrentPreset(); }
    TFrame_Multihead_MainConfigurator_Editor* Main() { return Frame->Frame_Multihead_MainConfigurator_Editor1; }
    // Looked up on each call, because the list of frames changes with the head count. A number
    // past the end throws instead of reading outside the list.
    TFrame_Multihead_HeadPreset_Editor* Head(int i) {
        return Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().at(size_t(i));
    }
    // Focuses a control as a click would.
    void focus(QWidget* Control) {
        // A control on a hidden page cannot take the focus, so its page is brought up first. What
        // lies in neither the main nor the head list editor is taken to be on the stereo page.
        Frame->PageControl_PresetConfiguration->setCurrentWidget(
            Frame->Frame_Multihead_MainConfigurator_Editor1->isAncestorOf(Control)
                ? Frame->TabSheet_Multihead_PresetSettings
            : Frame->Frame_Multihead_HeadList_Editor1->isAncestorOf(Control) ? Frame->TabSheet_Multihead_HeadConfig
                                                                             : Frame->TabSheet_3D_Stereo);
        Control->setFocus(Qt::MouseFocusReason);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(zeltest::WaitUntil([Control] { return Control->hasFocus(); }));
    }

    QTemporaryDir Dir;
    int Renderer = 0;
    std::unique_ptr<TManager> Manager;
    std::unique_ptr<TQMX_WarpConfiguration_Manager> Warps;
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> Masks;
    TFrame_MultiheadEditor* Frame = nullptr;
    QStringList Asked;
    // The message box's result for Yes. The delete test switches to 7 for No and back.
    int Answer = 6;
    int Invalidated = 0;
};

TEST_F(MultiheadEditorFrames, FillsWriteNothingBackAndOnlyFocusedControlsWrite) {
    ASSERT_EQ(Frame->EditorMultiAdapterPresentationConfiguration_Preset(), Current());
    // A copy to compare with. The change tag is kept as well, since writing back equal values
    // would leave the data the same but could still move the tag.
    TPreset Before(Manager.get());
    Before.CopyDataFrom(Current(), true, false);
    const int Tag = Current()->LastChangeTAG();
    // Fills, refills and idle passes leave the preset as it was.
    Frame->UpdateEditorConfiguration(false);
    // Stands for the host's idle pass, which no one else calls here.
    Frame->IdleAction(0);
    Frame->UpdateMultiAdapterList(true);
    EXPECT_TRUE(Current()->SameDataAs(&Before));
    EXPECT_EQ(Current()->LastChangeTAG(), Tag);
    EXPECT_FALSE(Frame->Changed());
    ASSERT_EQ(Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().size(), 3u);
    EXPECT_EQ(Head(1)->MouseUpDownEdit_Offset_CamDirection[0]->text(), QStringLiteral("000.50000"));
    EXPECT_EQ(Main()->Memo_PresetDescription->toPlainText(), QStringLiteral("Main hall"));
    EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->currentText(), QStringLiteral("Stage"));
    EXPECT_EQ(Frame->MouseUpDownEdit_Stereo3D_Separation_Percent->text(), QStringLiteral("0010.0000000"));

    // A head edit without the focus: the text changes, the head does not.
    TMouseUpDownEdit* Dir = Head(1)->MouseUpDownEdit_Offset_CamDirection[0];
    // Dir is the edit here and hides the fixture's folder of that name.
    Dir->SetText(QStringLiteral("2.0"));
    EXPECT_EQ(Current()->GetAdapterConfig(1)->Offset_CamDirection.x, 0.5f);
    // With the focus it is stored at once and shown in the edit form.
    focus(Dir);
    Dir->SetText(QStringLiteral("1.5"));
    EXPECT_EQ(Current()->GetAdapterConfig(1)->Offset_CamDirection.x, 1.5f);
    // The edit rewrites what was typed in its fixed form, three digits before the point and five
    // after it.
    EXPECT_EQ(Dir->text(), QStringLiteral("001.50000"));
    EXPECT_TRUE(Frame->Changed());
    // Typed stereo values are stored; the idle pass pushes and clears.
    focus(Frame->MouseUpDownEdit_Stereo3D_Separation_Percent);
    Frame->MouseUpDownEdit_Stereo3D_Separation_Percent->SetText(QStringLiteral("12.5"));
    EXPECT_EQ(Current()->FStereo3D_SeparationPercentage, 12.5f);
    // The pass hands the change on: Changed() is cleared, ChangedDynamic() is set and the stereo
    // mark goes back to 0.
    Frame->IdleAction(0);
    EXPECT_FALSE(Frame->Changed());
    EXPECT_TRUE(Frame->ChangedDynamic());
    EXPECT_EQ(Frame->StereoChangedMark, 0);
    // A double-click resets even the read-only eye separation of the driver.
    Current()->SetStereo3D_EyeSeparation_NvAPI(0.5f);
    // The value was set to 0.5 just before, so 0.035 can only come from the double-click.
    QTest::mouseDClick(Frame->MouseUpDownEdit_Stereo3D_Eye_Separation_NV, Qt::LeftButton);
    EXPECT_EQ(Current()->FStereo3D_EyeSeparation_NvAPI, 0.035f);
    EXPECT_EQ(Frame->MouseUpDownEdit_Stereo3D_Eye_Separation_NV->text(), QStringLiteral("000.0350000"));
}

TEST_F(MultiheadEditorFrames, TextThatIsNoNumberKeepsTheValue) {
    struct TCase {
        const char* Name;
        std::function<TMouseUpDownEdit*()> Edit;
        // Edit and value are functions, not pointers, so they are looked up when the case runs,
        // after the refill below.
        std::function<float()> Value;
    };
    const TCase Cases[] = {
        {"head offset", [this] { return Head(0)->MouseUpDownEdit_ViewingAngleOffset; },
         [this] { return Current()->GetAdapterConfig(0)->Offset_CamViewingAngle; }},
        {"head colour management", [this] { return Head(2)->MouseUpDownEdit_ColorManagement[4]; },
         [this] { return Current()->GetAdapterConfig(2)->ColorManagement.Contrast_Master; }},
        {"main overlap", [this] { return Main()->MouseUpDownEdit_SoftedgeCorrectionFactor; },
         [this] { return Current()->FSoftedgeCorrectionOffset; }},
        {"main zoom pair", [this] { return Main()->MouseUpDownEdit_UserZoomFactorX; },
         [this] { return Current()->FUserViewportZoomFactor.x; }},
        {"stereo", [this] { return Frame->MouseUpDownEdit_Stereo3D_Convergence; },
         [this] { return Current()->FStereo3D_Convergence; }},
    };
    // These settings are turned on and the frame refilled before the loop, as a disabled control
    // could not take the focus it needs.
    Current()->SetDrawSoftedgeMasks(true);
    Current()->SetEnable_UserViewportZoomFactor(true);
    Frame->UpdateEditorConfiguration(false);
    for (const TCase& C : Cases) {
        const float Before = C.Value();
        TMouseUpDownEdit* Edit = C.Edit();
        focus(Edit);
        // "nan" is the tricky one: Qt's own conversion accepts it as a number, so it has to be
        // refused separately. An empty text must not count as 0 either.
        for (const char* Text : {"abc", "", "1,5,5", "nan", "-"}) {
            EXPECT_NO_THROW(Edit->SetText(QString::fromLatin1(Text))) << C.Name;
            EXPECT_EQ(C.Value(), Before) << C.Name << " with " << Text;
        }
        // The last text of the list was refused too, so the edit is still marked red.
        EXPECT_EQ(Edit->palette().color(QPalette::Text), QColor(Qt::red)) << C.Name;
        // A valid number is stored and takes the red away again. 0.25 is exact as a float, so it
        // can be compared directly.
        Edit->SetText(QStringLiteral("0.25"));
        EXPECT_EQ(C.Value(), 0.25f) << C.Name;
        EXPECT_NE(Edit->palette().color(QPalette::Text), QColor(Qt::red)) << C.Name;
    }
}

TEST_F(MultiheadEditorFrames, AspectRatioPresetsPutTheirValueIntoTheEdits) {
    const auto& Rows = MultiheadAspectRatioPresets();
    for (int i = 0; i < int(Rows.size()); ++i) {
        for (const bool Screen : {false, true}) {
            QComboBox* Box = Screen ? Main()->ComboBox_AR_Screen_Presets : Main()->ComboBox_AR_Head_Presets;
            Box->setCurrentIndex(i);
            // Setting the index from code does not emit activated, which stands for the user's
            // choice, so the test emits it itself.
            emit Box->activated(i);
            // Rounded to float as the preset stores it. Compared as a double, a ratio such as 16/9
            // would not be equal.
            const float Expected = float(Rows[size_t(i)].Value);
            EXPECT_EQ(Screen ? Current()->FAspectratio_Preset : Current()->FAspectratio_Head, Expected) << i;
            EXPECT_EQ(Box->toolTip(), QString::fromLatin1(Rows[size_t(i)].Name)) << i;
            EXPECT_EQ((Screen ? Main()->MouseUpDownEdit_AR_Screen : Main()->MouseUpDownEdit_AR_Head)->text(),
                      MultiheadEditorNumber(Expected, 7))
                << i;
        }
    }
    EXPECT_EQ(MultiheadEditorNumber(float(16.0 / 9.0), 7), QStringLiteral("001.7777778"));
    // Typing into the screen ratio is taken only when the edit is left.
    focus(Main()->MouseUpDownEdit_AR_Screen);
    Main()->MouseUpDownEdit_AR_Screen->SetText(QStringLiteral("2.5"));
    // Still the value the loop's last row left behind: the typed 2.5 waits in the edit.
    EXPECT_EQ(Current()->FAspectratio_Preset, 3.0f);
    // Moving the focus to another edit is what makes the screen ratio count.
    focus(Main()->MouseUpDownEdit_AR_Head);
    EXPECT_EQ(Current()->FAspectratio_Preset, 2.5f);
}

TEST_F(MultiheadEditorFrames, EnabledStatesFollowThePresetsRules) {
    // Head positioning: mode, "Auto", lines, screen and head ratios.
    struct TPositioning {
        // The first five fields are set on the preset; X, Y and AutoBox are the expected enabled
        // states of the two overlap edits and the "Auto" box.
        TQMX_MultiAdapterPresentationConfiguration_Preset_Mode Mode;
        bool Auto;
        int Lines;
        float Screen, Head;
        bool X, Y, AutoBox;
    };
    // In direct mode nothing can be set. Otherwise both overlaps are free without "Auto". With it
    // and two lines one stays free: X where the screen ratio is above the head's (1.78 over 1.33),
    // Y where it is below. With a single line neither does, as the last row shows against the
    // fourth.
    const TPositioning Rows[] = {
        {pmDirect, true, 2, 1.7777778f, 1.3333334f, false, false, false},
        {pmDirect, false, 1, 1.0f, 1.0f, false, false, false},
        {pmLeftToRight, false, 1, 1.0f, 1.0f, true, true, true},
        {pmLeftToRight, true, 2, 1.7777778f, 1.3333334f, true, false, true},
        {pmRightToLeft, true, 2, 1.3333334f, 1.7777778f, false, true, true},
        {pmLeftToRight, true, 1, 1.7777778f, 1.3333334f, false, false, true},
    };
    for (const TPositioning& R : Rows) {
        Current()->SetMode(R.Mode);
        Current()->SetAutomatic_ViewPlanePosition(R.Auto);
        Current()->SetNumHeads_Y(R.Lines);
        Current()->SetAspectratio_Preset(R.Screen);
        Current()->SetAspectratio_Head(R.Head);
        // The setters change only the preset; the controls follow with this refill.
        Frame->UpdateEditorConfiguration(false);
        EXPECT_EQ(Main()->MouseUpDownEdit_OverlappingFactorX->isEnabled(), R.X) << R.Mode << R.Auto << R.Lines;
        EXPECT_EQ(Main()->MouseUpDownEdit_OverlappingFactorY->isEnabled(), R.Y) << R.Mode << R.Auto << R.Lines;
        EXPECT_EQ(Main()->CheckBox_Autocalc_Overlapping->isEnabled(), R.AutoBox) << R.Mode;
    }
    // Head frames: automatic soft-edge masks, warp and the mask warps.
    struct THeadRule {
        // The first line is what the test sets, the second which controls must then be enabled.
        bool AutoMasks, CenterDraw, Warp, LeftDraw, LeftMaskWarp;
        bool DrawEnabled, CenterSpin, MaskWarpBox, MaskWarpEdit, WarpEdit;
    };
    // The draw boxes are open unless the masks are automatic. The centre correction needs the
    // centre mask drawn and the warp off, so the second row has it disabled although the centre is
    // drawn. The mask warp box needs the left mask drawn, its edit button also the mask warp
    // turned on, and the warp button needs the warp.
    const THeadRule HeadRows[] = {
        {true, true, false, true, true, false, true, true, true, false},
        {false, true, true, true, false, true, false, true, false, true},
        {false, false, false, false, true, true, false, false, false, false},
        {false, true, false, true, true, true, true, true, true, false},
    };
    for (const THeadRule& R : HeadRows) {
        Current()->SetAutomatic_SoftedgeMaskCalculation(R.AutoMasks);
        auto* H = Current()->GetAdapterConfig(0);
        H->Resulting_SoftedgeArea[vsaCenter] = R.CenterDraw;
        H->Resulting_SoftedgeArea[vsaLeft] = R.LeftDraw;
        H->WarpEnabled = R.Warp;
        H->SoftedgeMaskWarpEnabled[vsaLeft] = R.LeftMaskWarp;
        Frame->UpdateEditorConfiguration(false);
        TFrame_Multihead_HeadPreset_Editor* F = Head(0);
        // The automatic setting applies to the draw boxes of all areas alike.
        for (QCheckBox* Box : F->CheckBox_Softedge_DrawMask) EXPECT_EQ(Box->isEnabled(), R.DrawEnabled);
        EXPECT_EQ(F->SpinEdit_Softedge_CorrectionCenter->isEnabled(), R.CenterSpin);
        EXPECT_EQ(F->CheckBox_SoftedgeMaskWarp[vsaLeft]->isEnabled(), R.MaskWarpBox);
        EXPECT_EQ(F->Button_SoftedgeMaskWarping_Edit[vsaLeft]->isEnabled(), R.MaskWarpEdit);
        EXPECT_EQ(F->Button_Warp_Edit->isEnabled(), R.WarpEdit);
        EXPECT_EQ(F->Panel_Offset_ViewPlanePosition->isEnabled(), false);  // automatic arrangement
    }
}

TEST_F(MultiheadEditorFrames, BlackOutRightClickDarkensTheOthersTheLeftClickOnlyItsHead) {
    struct TClick {
        int Head;
        Qt::MouseButton Button;
        // The expected state of all three heads after the click.
        std::array<bool, 3> Black;
    };
    // The rows build on each other and must stay in this order. A right click flips its head and
    // gives the others the opposite: the first leaves only head 1 black, the second clears it and
    // blackens 0 and 2. The left clicks then flip one head each, first 0, then 2, until none is
    // black.
    const TClick Clicks[] = {
        {1, Qt::RightButton, {false, true, false}},
        {1, Qt::RightButton, {true, false, true}},
        {0, Qt::LeftButton, {false, false, true}},
        {2, Qt::LeftButton, {false, false, false}},
    };
    // The buttons are on this page, and it has to be showing for the mouse clicks to reach them.
    Frame->PageControl_PresetConfiguration->setCurrentWidget(Frame->TabSheet_Multihead_HeadConfig);
    for (const TClick& C : Clicks) {
        QTest::mouseClick(Head(C.Head)->SpeedButton_BlackHead, C.Button);
        EXPECT_TRUE(Frame->Changed());
        // The other heads' buttons follow at the host's idle pass.
        Frame->IdleAction(0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Current()->GetBlackHead(i), C.Black[size_t(i)]) << C.Head << " " << i;
            EXPECT_EQ(Head(i)->SpeedButton_BlackHead->isChecked(), C.Black[size_t(i)]) << C.Head << " " << i;
        }
    }
    // A head colour picked from the button's menu is stored and repaints the
    // main window's tracks.
    Head(2)->scColorButton_HeadDescritptionColor->ChooseColor(0x0000FF);
    EXPECT_EQ(Current()->GetHeadColor(2), 0x0000FF);
    // Exactly one repaint request for one chosen colour, read before the second choice below adds
    // to the count.
    EXPECT_EQ(Invalidated, 1);
    Head(2)->scColorButton_HeadDescritptionColor->ChooseColor(TMultiheadColorButton::cNoColor);
    // The button and the preset each have a constant of their own for "no colour"; the choice has
    // to arrive as the preset's.
    EXPECT_EQ(Current()->GetHeadColor(2), cNoHeadColor);
}

TEST_F(MultiheadEditorFrames, HeadCountChangesPlaceTheFramesAndKeepTheRemainingHeads) {
    auto* Heads = Frame->Frame_Multihead_HeadList_Editor1;
    // A failed ASSERT ends only this function, so a wrong count does not lead to a read past the
    // list.
    const auto expectLayout = [&](int Count) {
        ASSERT_EQ(int(Heads->HeadFrames().size()), Count);
        for (int i = 0; i < Count; ++i) {
            TFrame_Multihead_HeadPreset_Editor* F = Head(i);
            EXPECT_EQ(F->objectName(), QStringLiteral("Frame_Multihead_HeadPreset_Editor%1").arg(i));
            EXPECT_EQ(F->GroupBox_Preset->title(), QStringLiteral("Head [%1]").arg(i));
            // The frames are stacked with one pixel between them: frame 2 starts at twice the
            // height plus 2.
            EXPECT_EQ(F->pos(), QPoint(0, (F->height() + 1) * i));
            EXPECT_EQ(F->Assigned_SingleAdapterPresentationConfiguration(), Current()->GetAdapterConfig(i));
        }
    };
    expectLayout(3);
    // Kept to compare addresses: the frame of a remaining head must be the same object after each
    // change, not a new one.
    TFrame_Multihead_HeadPreset_Editor* Kept = Head(1);
    // A mark on head 2. It is dropped when the count goes to 2, and the end of the test checks
    // that it does not come back.
    Current()->GetAdapterConfig(2)->WarpEnabled = true;
    for (const int Count : {4, 2}) {
        Main()->SpinEdit_NumberOfHeads->setValue(Count);
        EXPECT_EQ(Current()->GetAdaptersCount(), Count);
        // Until the idle pass rebuilds, a frame past the heads reaches none
        // and its handlers do nothing.
        if (Count == 2) {
            EXPECT_EQ(Head(2)->Assigned_SingleAdapterPresentationConfiguration(), nullptr);
            // The frame still exists although its head is gone, so a late change from one of its
            // controls must end here without touching the preset.
            Head(2)->ApplyHeadChange(nullptr);
        }
        Frame->IdleAction(0);
        expectLayout(Count);
        EXPECT_EQ(Head(1), Kept);
        // Head 3 is new at a count of 4 and has no "Beamer" name, hence the limit of 3. At a count
        // of 2 only heads 0 and 1 are left to check.
        for (int i = 0; i < std::min(Count, 3); ++i)
            EXPECT_EQ(Current()->GetHeadDescription(i), QStringLiteral("Beamer %1").arg(i)) << Count;
        EXPECT_EQ(Current()->GetOffset_CamDirection(1).x, 0.5f);
    }
    EXPECT_TRUE(Current()->GetAdapterConfig(1)->AssignedConfiguration == Current());
    EXPECT_EQ(Current()->GetHeadDescription(3), QString());
    // A new head gets the defaults and its warp name from its number.
    Main()->SpinEdit_NumberOfHeads->setValue(4);
    Frame->IdleAction(0);
    EXPECT_EQ(Current()->GetAdapterConfig(3)->WarpName, QStringLiteral("Warp H3"));
    EXPECT_EQ(Current()->GetAdapterConfig(3)->SoftedgeMaskWarpName[vsaBottom], QStringLiteral("Mask H3_Bottom"));
    // Head 2 was created anew when the count grew from 2 to 4, so the warp turned on earlier must
    // be off.
    EXPECT_EQ(Current()->GetAdapterConfig(2)->WarpEnabled, false);
}

TEST_F(MultiheadEditorFrames, EditButtonsLoadOrCreateTheNamedFilesAndChangeNothing) {
    auto* H = Current()->GetAdapterConfig(0);
    // These settings and the manual masks below are the conditions under which all three edit
    // buttons are enabled.
    H->WarpEnabled = true;
    H->Resulting_SoftedgeArea[vsaLeft] = true;
    H->SoftedgeMaskWarpEnabled[vsaLeft] = true;
    Current()->SetAutomatic_SoftedgeMaskCalculation(false);
    Frame->UpdateEditorConfiguration(false);
    // Taken after the settings above, so that the comparison at the end covers only what the
    // editors do.
    TPreset Before(Manager.get());
    Before.CopyDataFrom(Current(), true, false);
    QStringList Captions;
    for (QPushButton* Button : {Head(0)->Button_Warp_Edit, Head(0)->Button_SoftedgeMask_Edit[vsaLeft],
                                Head(0)->Button_SoftedgeMaskWarping_Edit[vsaLeft]}) {
        focus(Button);
        // The warp and mask editors open; closed without "Exit" they change nothing.
        QPointer<QTimer> Close = new QTimer;
        // The click below blocks while its editor is open, so a timer closes the dialog from
        // inside the editor's event loop.
        Close->setInterval(10);
        QObject::connect(Close, &QTimer::timeout, [Close, &Captions] {
            // The warp editor serves both warps and mask warps; only the second button leads to
            // the mask editor.
            TFormZELDialog* Form = WarpEditorDialog().Form();
            if (!Form) Form = SoftedgeMaskEditorDialog().Form();
            // The form may exist before it runs modally, and a result set that early could be
            // lost, so the timer waits.
            if (!Form || !Form->IsModal()) return;
            Close->stop();
            Close->deleteLater();
            Captions << Form->windowTitle();
            // Ends the editor as a cancel would, which lets the click return.
            Form->SetModalResult(mrCancel);
        });
        Close->start();
        Button->click();
        // Reached with the timer still active only if no editor opened. The guarded pointer is
        // null once the timer has been deleted, so it is not deleted twice.
        if (Close && Close->isActive()) delete Close;
    }
    // The order of the captions shows that each button opened its own editor, and only one.
    EXPECT_EQ(Captions, (QStringList{QStringLiteral("Warp editor"), QStringLiteral("Softedge mask editor"),
                                     QStringLiteral("Softedge-warp editor (LEFT side)")}));
    // Warps and mask warps share the Warp folder and differ in their ending. The names come from
    // the head's settings, the mask's is "Default".
    EXPECT_TRUE(QFile::exists(Path_Presets_Warp + QStringLiteral("Warp H0.ZEL_Warp")));
    EXPECT_TRUE(QFile::exists(Path_Presets_Warp + QStringLiteral("Mask H0_Left.ZEL_Softedge_warp")));
    EXPECT_TRUE(QFile::exists(Path_Presets_SoftedgeMask + QStringLiteral("Default.ZEL_Softedge_mask")));
    // The name is matched without regard to letter case, so both spellings give the same object
    // and not a second one.
    EXPECT_EQ(Warps->GetWarpForEditing(QStringLiteral("warp h0")), Warps->GetWarpForEditing(QStringLiteral("Warp H0")));
    // A warp opened only for editing is not to be found through the lookup by name.
    EXPECT_EQ(Warps->GetWarpByName(QStringLiteral("Warp H0")), nullptr);
    // After the editors have closed, no warp may be left standing in for the edited one.
    EXPECT_EQ(Warps->TemporaryMasterWarpForCurrentlyEditedWarp(), QString());
    EXPECT_TRUE(Current()->SameDataAs(&Before));
}

TEST_F(MultiheadEditorFrames, SaveSaveAsAndDeleteActOnThePresetsFolder) {
    const QString Stage = Path_Presets_Multihead + QStringLiteral("Stage.ZEL_MultiHeadPreset");
    ASSERT_TRUE(QFile::exists(Stage));
    // "Save": the preset file and the current file.
    Current()->Description() = QStringList{QStringLiteral("Saved hall")};
    Frame->Button_MultiheadPreset_Save->click();
    EXPECT_TRUE(readPresetFile(Stage).contains(QStringLiteral("Saved hall")));
    // Saving writes two files, the named preset and the manager's current file, and both must have
    // the new text.
    EXPECT_TRUE(readPresetFile(Manager->CurrentFileName()).contains(QStringLiteral("Saved hall")));

    // "Save as...": only the name comes from the dialog's folder and file.
    QTemporaryDir Elsewhere;
    struct TSaveAs {
        QString Typed, Name;
    };
    // The second name shows that a leading "ZEL " is taken off: "ZEL Wall2" is saved as "Wall2".
    for (const TSaveAs& C : {TSaveAs{QStringLiteral("Wall.ZEL_MultiHeadPreset"), QStringLiteral("Wall")},
                             TSaveAs{QStringLiteral("ZEL Wall2.ZEL_MultiHeadPreset"), QStringLiteral("Wall2")}}) {
        bool Shown = false;
        whenModalShows([&](QWidget* Modal) {
            auto* Dialog = qobject_cast<QFileDialog*>(Modal);
            ASSERT_NE(Dialog, nullptr);
            // Set only after the dialog proved to be a file dialog. An ASSERT in here leaves just
            // this function, so the check of Shown after the click is what reports a wrong dialog.
            Shown = true;
            zeltest::ChooseFile(*Dialog, Elsewhere.filePath(C.Typed));
        });
        Frame->Button_MultiheadPreset_SaveAs->click();
        EXPECT_TRUE(Shown);
        EXPECT_EQ(Current()->GetName(), C.Name);
        EXPECT_TRUE(QFile::exists(Path_Presets_Multihead + C.Name + QStringLiteral(".ZEL_MultiHeadPreset")))
            << C.Name.toStdString();
        EXPECT_FALSE(QFile::exists(Elsewhere.filePath(C.Typed))) << C.Name.toStdString();
        EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->currentText(), C.Name);
    }
    // "Stage" from the fixture and the two presets just saved.
    EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->count(), 3);
    // A cancelled dialog changes nothing.
    whenModalShows([](QWidget*) {});
    Frame->Button_MultiheadPreset_SaveAs->click();
    EXPECT_EQ(Current()->GetName(), QStringLiteral("Wall2"));

    // "Delete" asks; No keeps the file, Yes deletes it and nothing else.
    Answer = 7;
    Frame->Button_MultiheadPreset_Delete->click();
    EXPECT_TRUE(QFile::exists(Path_Presets_Multihead + QStringLiteral("Wall2.ZEL_MultiHeadPreset")));
    Answer = 6;
    Frame->Button_MultiheadPreset_Delete->click();
    // The question names the full path, so the user sees which file will go.
    EXPECT_EQ(Asked.last(), QStringLiteral("Really delete preset: ") + Path_Presets_Multihead +
                                QStringLiteral("Wall2.ZEL_MultiHeadPreset ?"));
    EXPECT_FALSE(QFile::exists(Path_Presets_Multihead + QStringLiteral("Wall2.ZEL_MultiHeadPreset")));
    EXPECT_TRUE(QFile::exists(Stage));
    EXPECT_TRUE(QFile::exists(Path_Presets_Multihead + QStringLiteral("Wall.ZEL_MultiHeadPreset")));
    EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->count(), 2);
    // Only the file and its list entry are gone. The preset being edited keeps its data and its
    // name.
    EXPECT_EQ(Current()->GetName(), QStringLiteral("Wall2"));
}

TEST_F(MultiheadEditorFrames, ChoosingAnotherPresetAfterEditsSavesTheEditedOneFirst) {
    // Built on the same manager but never made current: it is only there to put a second file into
    // the folder. Two heads instead of three make the later switch visible.
    TPreset Other(Manager.get());
    Other.SetName(QStringLiteral("Dome"));
    Other.SetAdaptersCount(2);
    ASSERT_TRUE(Other.Save(QString(), true, false));
    // The new file was saved past the frame, so the list has to be read again.
    Frame->UpdateMultiAdapterList(true);
    QComboBox* List = Frame->ComboBox_Multihead_PresetSelector;
    ASSERT_EQ(List->count(), 2);
    EXPECT_EQ(List->currentText(), QStringLiteral("Stage"));

    focus(Main()->Memo_PresetDescription);
    Main()->Memo_PresetDescription->setPlainText(QStringLiteral("Edited hall"));
    // Only a change of letter case is not taken.
    Main()->Memo_PresetDescription->setPlainText(QStringLiteral("EDITED HALL"));
    // Still the first text, as the stored description is compared without regard to letter case.
    EXPECT_EQ(Current()->Description().join(QLatin1Char('\n')), QStringLiteral("Edited hall"));
    Frame->IdleAction(0);
    const int Dome = List->findText(QStringLiteral("Dome"));
    List->setCurrentIndex(Dome);
    // As with the ratio presets, a choice made from code has to be announced by hand.
    emit List->activated(Dome);
    // Read from the file and not from memory, because by now "Dome" is loaded in place of the
    // edited preset.
    EXPECT_TRUE(readPresetFile(Path_Presets_Multihead + QStringLiteral("Stage.ZEL_MultiHeadPreset"))
                    .contains(QStringLiteral("Edited hall")));
    EXPECT_EQ(Current()->GetName(), QStringLiteral("Dome"));
    EXPECT_EQ(Current()->GetAdaptersCount(), 2);
    // No idle pass ran after the choice: switching presets rebuilds the head frames at once, while
    // a changed head count waits for that pass.
    EXPECT_EQ(Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().size(), 2u);
}

}  // namespace
