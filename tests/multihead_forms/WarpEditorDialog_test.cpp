// The warp editor dialog on a warp of the editing lookup: a corner dragged
// on the preview stays under the pointer and "Exit" writes it to the warp
// file; only the focused field writes and a burst of typed edits gives one
// save; the reset question's default is No; a PNG of the dialog with the
// pixels of a handle and of the grid, which follows its slider.

#include "foundation/Global_DataFolders.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs Check inside the warp editor once it shows modally; an editor it left
// open is cancelled.
void whenWarpEditorShows(std::function<void(TForm_QMX_Warp_Editor*)> Check) {
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Check] {
        TForm_QMX_Warp_Editor* Form = WarpEditorDialog().Form();
        if (!Form || !Form->isVisible() || !Form->IsModal()) return;
        Poll->stop();
        Poll->deleteLater();
        Check(Form);
        if (WarpEditorDialog().Form() && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
    });
    Poll->start();
}

// A mouse event with the button state a real drag has.
void sendWarpMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, At, W->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// Runs Check on the next modal window other than the warp editor (a file
// dialog); one it left open is rejected.
void whenFileDialogShows(std::function<void(QFileDialog*)> Check) {
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Check] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!Dialog || !Dialog->isVisible()) return;
        Poll->stop();
        Poll->deleteLater();
        Check(Dialog);
        if (Dialog->isVisible()) Dialog->reject();
    });
    Poll->start();
}

// Types File into the dialog's name field and accepts it (selectFile alone
// may be overtaken by the dialog's own update of that field).
void chooseFile(QFileDialog* Dialog, const QString& File) {
    auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Edit, nullptr);
    zeltest::RunEventsFor(20);
    Edit->setText(File);
    static_cast<QDialog*>(Dialog)->accept();
}

QPointF warpPixel(TQMX_WarpConfiguration* Warp, QWidget* Preview, const TD3DXVECTOR3& S) {
    float X = 0, Y = 0;
    Warp->EditorViewMapping(Preview->width(), Preview->height()).ToPixel(S, X, Y);
    return {X, Y};
}

class WarpEditorDialogTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    void SetUp() override {
        // The warp files in a folder of this test's own: tests run side by
        // side would otherwise share (and edit) one "Stage" file.
        InitGlobals();
        Path_Presets_Warp = Dir.filePath(QStringLiteral("Warp")) + QLatin1Char('/');
        QDir().mkpath(Path_Presets_Warp);
        TWindowLayerServices W;
        W.MessageBox = [this](const QString& Text, const QString&, int Flags, int) {
            Asked << Text;
            AskedFlags = Flags;
            return Answer;
        };
        SetWindowLayerServices(W);
        Warps = std::make_unique<TQMX_WarpConfiguration_Manager>(nullptr);
        Warp = Warps->GetWarpForEditing(QStringLiteral("Stage"));
        ASSERT_NE(Warp, nullptr);
        // The file may hold an earlier test's edits.
        Warp->ClearPoints();
        Warp->SetEditorView_Zoom(1);
        Warp->SetEditorView_PanX(0);
        Warp->SetEditorView_PanY(0);
        Warp->SetIsDirty(false);
    }
    void TearDown() override {
        Warps.reset();
        SetWindowLayerServices({});
    }
    QString warpFile() const { return Warp->FileName(); }
    TD3DXVECTOR3 cornerInFile() {
        TQMX_WarpConfiguration Read(Warps.get(), QString(), wtWarp);
        EXPECT_TRUE(Read.Load(warpFile(), false));
        return Read.GetTopLine()->DestPosition;
    }

    std::unique_ptr<TQMX_WarpConfiguration_Manager> Warps;
    TQMX_WarpConfiguration* Warp = nullptr;
    QStringList Asked;
    int AskedFlags = 0;
    int Answer = mrYes;
};

TEST_F(WarpEditorDialogTest, DraggedCornerStaysUnderThePointerAndExitSavesIt) {
    bool Checked = false;
    whenWarpEditorShows([&](TForm_QMX_Warp_Editor* Form) {
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Softedge-warp editor (TOP side)"));
        QWidget* Preview = Form->Frame->PaintBox_Warp;
        const QPointF Corner = warpPixel(Warp, Preview, Warp->GetTopLine()->DestPosition);
        const QPointF Grab = Corner + QPointF(2, 1);
        sendWarpMouse(Preview, QEvent::MouseMove, Grab, Qt::NoButton, Qt::NoButton);
        EXPECT_TRUE(Warp->GetTopLine()->MouseOver[wptPosition]);
        sendWarpMouse(Preview, QEvent::MouseButtonPress, Grab, Qt::LeftButton, Qt::LeftButton);
        for (int Step = 1; Step <= 5; ++Step)
            sendWarpMouse(Preview, QEvent::MouseMove, Grab + QPointF(8 * Step, 6 * Step), Qt::NoButton, Qt::LeftButton);
        const QPointF End = Grab + QPointF(40, 30);
        sendWarpMouse(Preview, QEvent::MouseButtonRelease, End, Qt::LeftButton, Qt::NoButton);
        // The grab point stays where it was on the handle.
        const QPointF Now = warpPixel(Warp, Preview, Warp->GetTopLine()->DestPosition);
        EXPECT_NEAR(Now.x(), End.x() - 2, 0.01);
        EXPECT_NEAR(Now.y(), End.y() - 1, 0.01);
        EXPECT_TRUE(Warp->IsDirty());
        // The side panel follows.
        EXPECT_EQ(Form->Frame->MouseUpDownEdit_SelectedPoint_PositionX->text(),
                  QString::number(Warp->GetTopLine()->DestPosition.x, 'f', 6));
        Checked = true;
        Form->Frame->Button_Exit->click();
    });
    QString Name = QStringLiteral("Stage");
    EXPECT_TRUE(WarpEditorDialog().Execute(Warp, Name, nullptr, 0, weemSoftedgeWarp_Top));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Name, QStringLiteral("Stage"));
    EXPECT_FALSE(Warp->IsDirty());
    const TD3DXVECTOR3 Saved = cornerInFile();
    EXPECT_NEAR(Saved.x, Warp->GetTopLine()->DestPosition.x, 1e-5f);
    EXPECT_NEAR(Saved.y, Warp->GetTopLine()->DestPosition.y, 1e-5f);
    EXPECT_GT(Saved.x, -0.45f);  // moved right from -0.5
    EXPECT_LT(Saved.y, 0.47f);   // and down from 0.5 (30 pixels of 90 % of the preview height)
    // Closed without "Exit": false.
    whenWarpEditorShows([](TForm_QMX_Warp_Editor*) {});
    EXPECT_FALSE(WarpEditorDialog().Execute(Warp, Name, nullptr, 0, weemZuzezuvoWarp));
    EXPECT_FALSE(WarpEditorDialog().Execute(nullptr, Name, nullptr, 0, weemZuzezuvoWarp));
}

TEST_F(WarpEditorDialogTest, OnlyTheFocusedFieldWritesAndABurstGivesOneSave) {
    TForm_QMX_Warp_Editor Form;
    Form.Frame->SetAssignedWarpConfiguration(Warp);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Frame->SpeedButton_Select[1]->click();  // TR
    TMouseUpDownEdit* X = Form.Frame->MouseUpDownEdit_SelectedPoint_PositionX;
    EXPECT_EQ(X->text(), QStringLiteral("0.500000"));
    // Not focused: the text changes, the point does not.
    X->setText(QStringLiteral("0.7"));
    EXPECT_EQ(Warp->GetRightLine()->DestPosition.x, 0.5f);
    X->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(zeltest::WaitUntil([X] { return X->hasFocus(); }));
    QFile::remove(warpFile());
    for (const char* Text : {"0.6", "0.61", "0.62", "1,5", "0.63"}) X->setText(QString::fromLatin1(Text));
    EXPECT_FLOAT_EQ(Warp->GetRightLine()->DestPosition.x, 0.63f);  // "1,5" kept the value
    EXPECT_FALSE(QFile::exists(warpFile()));
    ASSERT_TRUE(zeltest::WaitUntil([this] { return QFile::exists(warpFile()); }));
    zeltest::RunEventsFor(300);
    EXPECT_EQ(Form.Frame->AutosaveCount(), 1);
    TQMX_WarpConfiguration Read(Warps.get(), QString(), wtWarp);
    ASSERT_TRUE(Read.Load(warpFile(), false));
    EXPECT_FLOAT_EQ(Read.GetRightLine()->DestPosition.x, 0.63f);
}

TEST_F(WarpEditorDialogTest, ResetQuestionDefaultsToNoAndYesClearsThePoints) {
    TForm_QMX_Warp_Editor Form;
    Form.Frame->SetAssignedWarpConfiguration(Warp);
    Warp->AddAdditionalPoint({0, 0, 0});
    Answer = mrNo;
    Form.Frame->Button_ResetPoints->click();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(AskedFlags & MB_DEFBUTTON2);
    EXPECT_NE(Warp->FirstAdditionalPoint(), nullptr);
    Answer = mrYes;
    Form.Frame->Button_ResetPoints->click();
    EXPECT_EQ(Warp->FirstAdditionalPoint(), nullptr);
}

TEST_F(WarpEditorDialogTest, ScreenshotShowsHandlesInTheirTintsAndTheGridFollowsItsSlider) {
    TForm_QMX_Warp_Editor Form;
    Form.setWindowTitle(WarpEditorCaption(weemZuzezuvoWarp));
    Form.Frame->SetAssignedWarpConfiguration(Warp);
    Form.resize(1040, 800);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Frame->TrackBar_GridBrightness->setValue(60);
    Form.Frame->SpeedButton_Select[0]->click();  // TL selected: light red
    QWidget* Preview = Form.Frame->PaintBox_Warp;
    const auto PixelAt = [&](const TD3DXVECTOR3& S) {
        const QImage Image = Preview->grab().toImage();
        const QPointF P = warpPixel(Warp, Preview, S);
        return Image.pixelColor(int(P.x()), int(P.y()));
    };
    zeltest::RunEventsFor(50);
    EXPECT_EQ(PixelAt(Warp->GetRightLine()->DestPosition), QColor(255, 255, 255));  // plain: white
    EXPECT_EQ(PixelAt(Warp->GetTopLine()->DestPosition), QColor(255, 128, 128));    // selected
    // The handles are the program's bitmaps: the top-right corner's bracket
    // runs 7 pixels above its centre, from 3 left of it to 6 right of it.
    {
        const QImage Image = Preview->grab().toImage();
        const QPointF C = warpPixel(Warp, Preview, Warp->GetRightLine()->DestPosition);
        bool Arm = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                Arm = Arm || Image.pixelColor(int(C.x()) + 3 + dx, int(C.y()) - 7 + dy) == QColor(255, 255, 255);
        EXPECT_TRUE(Arm);
    }
    // A grid line through the centre in the slider's brightness (0.6).
    const QColor Grid = PixelAt({0, 0.1f, 0});
    EXPECT_EQ(Grid.red(), 153);
    EXPECT_EQ(Grid.green(), 153);
    ASSERT_TRUE(Form.grab().save(zeltest::screenshotPath(QStringLiteral("WarpEditorDialog"))));
    Form.Frame->TrackBar_GridBrightness->setValue(0);
    EXPECT_EQ(PixelAt({0, 0.1f, 0}), QColor(24, 24, 32));  // no grid: background
}

// A handle of a texture corner dragged in texture mode ends under the
// pointer, whichever corner (some draw their tangents mirrored) and handle;
// the corner's own position stays. Inner points, not drawn in texture mode,
// cannot be grabbed there.
TEST_F(WarpEditorDialogTest, TextureCornerHandlesFollowThePointerInTextureMode) {
    TForm_QMX_Warp_Editor Form;
    Form.Frame->SetAssignedWarpConfiguration(Warp);
    Form.resize(1040, 800);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    TFrame_QMX_WarpEditor* F = Form.Frame;
    EXPECT_FALSE(F->GroupBox_TextureWarp->isVisible());
    TQMX_WarpBezierPoint* Inner = Warp->AddAdditionalPoint({0.1f, 0.1f, 0});
    ASSERT_NE(Inner, nullptr);
    F->SpeedButton_Select[0]->click();  // TL
    EXPECT_TRUE(F->GroupBox_TextureWarp->isVisible());
    F->SpeedButton_TextureWarpMode->click();
    ASSERT_TRUE(Warp->Editor_InTexMode);
    EXPECT_TRUE(F->SpeedButton_TextureWarpMode->isChecked());
    QWidget* Preview = F->PaintBox_Warp;
    TQMX_WarpBezierScreen& S = *Warp->WarpBezierScreen();
    // "Lin." ties a tangent's length to the corners' distance (only its
    // direction follows the pointer then): the boxes write the selected
    // corner's flags; free lengths for the drags below.
    ASSERT_TRUE(S.TexTopLeft.ControlVectorPrevLengthLinear);
    F->CheckBox_SelectedTexPoint_Prev_Linear->click();
    EXPECT_FALSE(S.TexTopLeft.ControlVectorPrevLengthLinear);
    EXPECT_FALSE(F->MouseUpDownEdit_SelectedTexPoint_PrevLength->isEnabled());
    F->CheckBox_SelectedTexPoint_Prev_Fixed->click();
    EXPECT_TRUE(S.TexTopLeft.ControlVectorPrevLengthFixed);
    EXPECT_TRUE(F->MouseUpDownEdit_SelectedTexPoint_PrevLength->isEnabled());
    F->CheckBox_SelectedTexPoint_Prev_Fixed->click();
    for (TQMX_WarpBezierTexPoint* T : {&S.TexTopLeft, &S.TexTopRight, &S.TexBottomRight, &S.TexBottomLeft})
        T->ControlVectorPrevLengthLinear = T->ControlVectorNextLengthLinear = false;
    Warp->ForceRecalcAll(true);

    struct TCase {
        TQMX_WarpBezierTexPoint* Corner;
        TQMX_WarpPointSelectionType Type;
        QPointF Move;
    };
    const TCase Cases[] = {
        {&S.TexTopLeft, wptDestPosition, {30, 20}},     {&S.TexTopRight, wptCVNext, {-12, 18}},
        {&S.TexBottomRight, wptCVPrev, {15, -10}},      {&S.TexBottomRight, wptCVNext, {-9, -14}},
        {&S.TexBottomLeft, wptCVPrev, {10, 12}},        {&S.TexTopLeft, wptCVPrev, {-8, 9}},
        {&S.TexBottomLeft, wptDestPosition, {-6, -25}},
    };
    for (const TCase& C : Cases) {
        const auto HandleOf = [&C] {
            return C.Type == wptDestPosition ? C.Corner->MouseControlVectorDest
                   : C.Type == wptCVPrev     ? C.Corner->MouseControlVectorPrev
                                             : C.Corner->MouseControlVectorNext;
        };
        const TD3DXVECTOR3 CornerBefore = C.Corner->AssignedWarpPoint->DestPosition;
        const QPointF Grab = warpPixel(Warp, Preview, HandleOf()) + QPointF(1, 1);
        sendWarpMouse(Preview, QEvent::MouseMove, Grab, Qt::NoButton, Qt::NoButton);
        sendWarpMouse(Preview, QEvent::MouseButtonPress, Grab, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(Warp->FEditedPointType, C.Type) << int(C.Type);
        for (int Step = 1; Step <= 4; ++Step)
            sendWarpMouse(Preview, QEvent::MouseMove, Grab + C.Move * (Step / 4.0), Qt::NoButton, Qt::LeftButton);
        const QPointF End = Grab + C.Move;
        sendWarpMouse(Preview, QEvent::MouseButtonRelease, End, Qt::LeftButton, Qt::NoButton);
        const QPointF Now = warpPixel(Warp, Preview, HandleOf());
        EXPECT_NEAR(Now.x(), End.x() - 1, 0.05) << int(C.Type);
        EXPECT_NEAR(Now.y(), End.y() - 1, 0.05) << int(C.Type);
        EXPECT_EQ(C.Corner->AssignedWarpPoint->DestPosition.x, CornerBefore.x);
        EXPECT_EQ(C.Corner->AssignedWarpPoint->DestPosition.y, CornerBefore.y);
        // Away from every handle before the next case.
        sendWarpMouse(Preview, QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton);
    }
    EXPECT_TRUE(Warp->IsDirty());
    // The hidden inner point's handles do not react.
    const QPointF InnerAt = warpPixel(Warp, Preview, Inner->MouseControlVectorSource);
    sendWarpMouse(Preview, QEvent::MouseMove, InnerAt, Qt::NoButton, Qt::NoButton);
    sendWarpMouse(Preview, QEvent::MouseButtonPress, InnerAt, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(Inner->MouseOver[wptPosition]);
    EXPECT_NE(Warp->FSelectedPoint, Inner);
    sendWarpMouse(Preview, QEvent::MouseButtonRelease, InnerAt, Qt::LeftButton, Qt::NoButton);
    // The moved texture coordinate shows its rectangle in orange; the
    // side panel shows the selected corner's texture values.
    F->SpeedButton_Select[0]->click();
    EXPECT_EQ(F->MouseUpDownEdit_SelectedTexPoint_PositionX->text(),
              QString::number(S.TexTopLeft.DestPosition.x, 'f', 6));
    zeltest::RunEventsFor(50);
    ASSERT_TRUE(Form.grab().save(zeltest::screenshotPath(QStringLiteral("WarpEditorDialog_TextureMode"))));
}

// "Load from..." imports another file's points into the warp, which keeps
// its own file and saves them there; "Save as..." into the warp folder
// switches the editor to the copy, whose name the dialog answers.
TEST_F(WarpEditorDialogTest, LoadFromImportsAndSaveAsSwitchesToTheCopy) {
    QTemporaryDir Elsewhere;
    TQMX_WarpConfiguration Other(Warps.get(), QString(), wtWarp);
    Other.GetTopLine()->DestPosition = {-0.3f, 0.4f, 0};
    const QString OtherFile = Elsewhere.filePath(QStringLiteral("Other.ZEL_Warp"));
    ASSERT_TRUE(Other.Save(OtherFile, true));
    const QString OwnFile = warpFile();
    bool Checked = false;
    whenWarpEditorShows([&](TForm_QMX_Warp_Editor* Form) {
        TFrame_QMX_WarpEditor* F = Form->Frame;
        // A cancelled dialog imports nothing.
        whenFileDialogShows([](QFileDialog*) {});
        F->Button_LoadFrom->click();
        EXPECT_EQ(Warp->GetTopLine()->DestPosition.x, -0.5f);
        whenFileDialogShows([&](QFileDialog* D) { chooseFile(D, OtherFile); });
        F->Button_LoadFrom->click();
        EXPECT_FLOAT_EQ(Warp->GetTopLine()->DestPosition.x, -0.3f);
        EXPECT_EQ(Warp->FileName(), OwnFile);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return cornerInFile().x > -0.31f && cornerInFile().x < -0.29f; }));
        // "Save as..." a copy into the warp folder: the editor goes on with it.
        const QString CopyFile = Path_Presets_Warp + QStringLiteral("Copy.ZEL_Warp");
        whenFileDialogShows([&](QFileDialog* D) { chooseFile(D, CopyFile); });
        F->Button_SaveAs->click();
        EXPECT_TRUE(QFile::exists(CopyFile));
        ASSERT_NE(F->AssignedWarpConfiguration(), nullptr);
        EXPECT_NE(F->AssignedWarpConfiguration(), Warp);
        EXPECT_EQ(F->AssignedWarpConfiguration()->GetName(), QStringLiteral("Copy"));
        EXPECT_FLOAT_EQ(F->AssignedWarpConfiguration()->GetTopLine()->DestPosition.x, -0.3f);
        EXPECT_EQ(Warp->FileName(), OwnFile);
        Checked = true;
        F->Button_Exit->click();
    });
    QString Name = QStringLiteral("Stage");
    EXPECT_TRUE(WarpEditorDialog().Execute(Warp, Name, nullptr, 0, weemZuzezuvoWarp));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Name, QStringLiteral("Copy"));
}

}  // namespace
