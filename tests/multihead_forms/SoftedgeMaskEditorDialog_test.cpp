// The soft-edge mask editor dialog on a mask of the editing lookup: the end
// point dragged on the preview stays under the pointer in y and at x 0.5,
// and "Exit" writes it to the mask file; the typed values keep the start and
// end points' x and limit the line factor; only the focused field writes and
// a burst gives one save; the reset question's default is No; the channel
// buttons; a PNG of the dialog with the pixels of handles and of the curve,
// which follows its slider.

#include "foundation/Global_DataFolders.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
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

// Runs Check inside the mask editor once it shows modally; an editor it left
// open is cancelled.
void whenMaskEditorShows(std::function<void(TForm_QMX_SoftedgeMask_Editor*)> Check) {
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Check] {
        TForm_QMX_SoftedgeMask_Editor* Form = SoftedgeMaskEditorDialog().Form();
        if (!Form || !Form->isVisible() || !Form->IsModal()) return;
        Poll->stop();
        Poll->deleteLater();
        Check(Form);
        if (SoftedgeMaskEditorDialog().Form() && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
    });
    Poll->start();
}

void sendMaskMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, At, W->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// Runs Check on the next modal file dialog; one it left open is rejected.
void whenMaskFileDialogShows(std::function<void(QFileDialog*)> Check) {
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

// Types File into the dialog's name field and accepts it.
void chooseMaskFile(QFileDialog* Dialog, const QString& File) {
    auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Edit, nullptr);
    zeltest::RunEventsFor(20);
    Edit->setText(File);
    static_cast<QDialog*>(Dialog)->accept();
}

QPointF maskPixel(TQMX_SoftedgeMaskConfiguration* Mask, QWidget* Preview, const TD3DXVECTOR3& S) {
    float X = 0, Y = 0;
    Mask->EditorViewMapping(Preview->width(), Preview->height()).ToPixel(S, X, Y);
    return {X, Y};
}

// Types Text into Edit while it has the focus.
void maskTypeInto(TMouseUpDownEdit* Edit, const QString& Text) {
    Edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(zeltest::WaitUntil([Edit] { return Edit->hasFocus(); }));
    Edit->setText(Text);
}

class SoftedgeMaskEditorDialogTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    void SetUp() override {
        // The mask files in a folder of this test's own.
        InitGlobals();
        Path_Presets_SoftedgeMask = Dir.filePath(QStringLiteral("SoftedgeMask")) + QLatin1Char('/');
        QDir().mkpath(Path_Presets_SoftedgeMask);
        TWindowLayerServices W;
        W.MessageBox = [this](const QString& Text, const QString&, int Flags, int) {
            Asked << Text;
            AskedFlags = Flags;
            return Answer;
        };
        SetWindowLayerServices(W);
        Masks = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(nullptr);
        Mask = Masks->GetSoftedgeMaskForEditing(QStringLiteral("Edge"));
        ASSERT_NE(Mask, nullptr);
        Mask->SetIsDirty(false);
    }
    void TearDown() override {
        Masks.reset();
        SetWindowLayerServices({});
    }
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration> readBack() {
        return std::make_unique<TQMX_SoftedgeMaskConfiguration>(Masks.get(), Mask->FileName());
    }

    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> Masks;
    TQMX_SoftedgeMaskConfiguration* Mask = nullptr;
    QStringList Asked;
    int AskedFlags = 0;
    int Answer = mrYes;
};

TEST_F(SoftedgeMaskEditorDialogTest, DraggedEndPointFollowsInYOnlyAndExitSavesIt) {
    bool Checked = false;
    TD3DXVECTOR3 Moved;
    whenMaskEditorShows([&](TForm_QMX_SoftedgeMask_Editor* Form) {
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Softedge mask editor"));
        EXPECT_FALSE(Form->Frame->Button_Exit->isDefault());
        QWidget* Preview = Form->Frame->PaintBox_SoftedgeMask;
        const QPointF Grab = maskPixel(Mask, Preview, Mask->EndPoint()->DestPosition) + QPointF(-2, 1);
        sendMaskMouse(Preview, QEvent::MouseMove, Grab, Qt::NoButton, Qt::NoButton);
        EXPECT_TRUE(Mask->EndPoint()->MouseOver[mptPosition]);
        sendMaskMouse(Preview, QEvent::MouseButtonPress, Grab, Qt::LeftButton, Qt::LeftButton);
        for (int Step = 1; Step <= 5; ++Step)
            sendMaskMouse(Preview, QEvent::MouseMove, Grab + QPointF(-8 * Step, 6 * Step), Qt::NoButton,
                          Qt::LeftButton);
        const QPointF End = Grab + QPointF(-40, 30);
        sendMaskMouse(Preview, QEvent::MouseButtonRelease, End, Qt::LeftButton, Qt::NoButton);
        // y keeps the grab point under the pointer; x stays at the right edge.
        const QPointF Now = maskPixel(Mask, Preview, Mask->EndPoint()->DestPosition);
        EXPECT_NEAR(Now.y(), End.y() - 1, 0.01);
        EXPECT_FLOAT_EQ(Mask->EndPoint()->DestPosition.x, 0.5f);
        EXPECT_TRUE(Mask->IsDirty());
        // The side panel follows: the end point is selected.
        EXPECT_TRUE(Form->Frame->Button_Select_End->isChecked());
        EXPECT_EQ(Form->Frame->MouseUpDownEdit_SelectedPoint_PositionY->text(),
                  QString::number(Mask->EndPoint()->DestPosition.y, 'f', 6));
        QPushButton* Delete = Form->Frame->Button_DeleteSelectedPoint;
        EXPECT_TRUE(zeltest::WaitUntil([Delete] { return !Delete->isEnabled(); }));  // the timer step
        Moved = Mask->EndPoint()->DestPosition;
        Checked = true;
        Form->Frame->Button_Exit->click();
    });
    QString Name = QStringLiteral("Edge");
    EXPECT_TRUE(SoftedgeMaskEditorDialog().Execute(Mask, Name, nullptr, 0, vsaLeft));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Name, QStringLiteral("Edge"));
    EXPECT_FALSE(Mask->IsDirty());
    EXPECT_LT(Moved.y, 0.47f);  // 30 pixels of 90 % of the preview height
    EXPECT_NEAR(readBack()->EndPoint()->DestPosition.y, Moved.y, 1e-5f);
    // Closed without "Exit": false; no mask: false at once.
    whenMaskEditorShows([](TForm_QMX_SoftedgeMask_Editor*) {});
    EXPECT_FALSE(SoftedgeMaskEditorDialog().Execute(Mask, Name, nullptr, 0, vsaLeft));
    EXPECT_FALSE(SoftedgeMaskEditorDialog().Execute(nullptr, Name, nullptr, 0, vsaLeft));
}

TEST_F(SoftedgeMaskEditorDialogTest, TypedLinePointValuesKeepTheEndsAndLimitTheFactor) {
    TForm_QMX_SoftedgeMask_Editor Form;
    Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    TFrame_QMX_SoftedgeMaskEditor* F = Form.Frame;
    // An in-line point, as a double click on the curve inserts it.
    const QPointF Centre = maskPixel(Mask, F->PaintBox_SoftedgeMask, {0, 0, 0});
    sendMaskMouse(F->PaintBox_SoftedgeMask, QEvent::MouseButtonDblClick, Centre, Qt::LeftButton, Qt::LeftButton);
    TQMX_SoftedgeMaskBezierPoint* In = Mask->Selected_SoftedgeMaskPoint();
    ASSERT_NE(In, nullptr);
    ASSERT_EQ(In->PointType, mptPointInLine);
    EXPECT_TRUE(F->GroupBox_SelectedLinePoint->isVisible());
    EXPECT_FALSE(F->GroupBox_SelectedInnerPoint->isVisible());
    struct {
        TQMX_SoftedgeMaskBezierPoint* Point;
        TMouseUpDownEdit* Edit;
        const char* Text;
        float X, Factor;  // the point's x and line factor afterwards
    } const Cases[] = {
        {Mask->StartPoint(), F->MouseUpDownEdit_SelectedPoint_PositionX, "0.3", -0.5f, 0},
        {Mask->EndPoint(), F->MouseUpDownEdit_SelectedPoint_PositionX, "-0.2", 0.5f, Mask->EndPoint()->SourceFactor},
        {In, F->MouseUpDownEdit_SelectedPoint_PositionX, "0.25", 0.25f, 0.75f},
        {In, F->MouseUpDownEdit_SelectedPoint_PositionX, "0.7", 0.7f, 1},
        {In, F->MouseUpDownEdit_SelectedPoint_LineFactor, "1.5", 0.7f, 1},
        {In, F->MouseUpDownEdit_SelectedPoint_LineFactor, "-3", 0.7f, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        Mask->SetSelected_SoftedgeMaskPoint(C.Point);
        F->Fill();
        maskTypeInto(C.Edit, QString::fromLatin1(C.Text));
        EXPECT_FLOAT_EQ(C.Point->DestPosition.x, C.X);
        EXPECT_EQ(C.Point->DestPosition.z, 0);
        EXPECT_FLOAT_EQ(C.Point->SourceFactor, C.Factor);
        EXPECT_EQ(C.Edit->text(), QString::fromLatin1(C.Text));  // the focused field keeps its text
        F->Button_Exit->setFocus();
    }
    // "Delete" for the in-line point only.
    Mask->SetSelected_SoftedgeMaskPoint(In);
    F->AutosaveStep();
    EXPECT_TRUE(F->Button_DeleteSelectedPoint->isEnabled());
    F->Button_Select_Start->click();
    F->AutosaveStep();
    EXPECT_FALSE(F->Button_DeleteSelectedPoint->isEnabled());
}

TEST_F(SoftedgeMaskEditorDialogTest, OnlyTheFocusedFieldWritesAndABurstGivesOneSave) {
    TForm_QMX_SoftedgeMask_Editor Form;
    Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Frame->Button_Select_End->click();
    TMouseUpDownEdit* Y = Form.Frame->MouseUpDownEdit_SelectedPoint_PositionY;
    EXPECT_EQ(Y->text(), QStringLiteral("0.500000"));
    Y->setText(QStringLiteral("0.1"));  // not focused: the point stays
    EXPECT_EQ(Mask->EndPoint()->DestPosition.y, 0.5f);
    Y->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(zeltest::WaitUntil([Y] { return Y->hasFocus(); }));
    QFile::remove(Mask->FileName());
    for (const char* Text : {"0.4", "0.41", "x", "0.42"}) Y->setText(QString::fromLatin1(Text));
    EXPECT_FLOAT_EQ(Mask->EndPoint()->DestPosition.y, 0.42f);
    EXPECT_FALSE(QFile::exists(Mask->FileName()));
    ASSERT_TRUE(zeltest::WaitUntil([this] { return QFile::exists(Mask->FileName()); }));
    zeltest::RunEventsFor(300);
    EXPECT_EQ(Form.Frame->AutosaveCount(), 1);
    EXPECT_FLOAT_EQ(readBack()->EndPoint()->DestPosition.y, 0.42f);
}

TEST_F(SoftedgeMaskEditorDialogTest, ResetDefaultsToNoAndLeavesTheConstantType) {
    TForm_QMX_SoftedgeMask_Editor Form;
    Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
    Mask->SetSoftedgeMaskType(mctConstantWeighted);
    Mask->EndPoint()->DestPosition.y = 0.2f;
    Answer = mrNo;
    Form.Frame->Button_ResetPoints->click();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(AskedFlags & MB_DEFBUTTON2);
    EXPECT_FLOAT_EQ(Mask->EndPoint()->DestPosition.y, 0.2f);
    EXPECT_EQ(Mask->SoftedgeMaskType(), mctConstantWeighted);
    Answer = mrYes;
    Form.Frame->Button_ResetPoints->click();
    EXPECT_FLOAT_EQ(Mask->EndPoint()->DestPosition.y, 0.5f);
    EXPECT_EQ(Mask->SoftedgeMaskType(), mctHalfConstantWeighted);
    EXPECT_EQ(Form.Frame->ComboBox_SoftedgeMaskType->currentText(), QStringLiteral("Constant soft (Default)"));
}

TEST_F(SoftedgeMaskEditorDialogTest, ChannelButtonsSelectTheModeAndClearTheSelection) {
    TForm_QMX_SoftedgeMask_Editor Form;
    Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
    TFrame_QMX_SoftedgeMaskEditor* F = Form.Frame;
    EXPECT_TRUE(F->SpeedButton_Mode_RGBALinked->isChecked());
    EXPECT_FALSE(F->SpeedButton_Mode_A->isEnabled());
    F->Button_Select_End->click();
    ASSERT_NE(Mask->Selected_SoftedgeMaskPoint(), nullptr);
    F->SpeedButton_Mode_R->click();
    EXPECT_EQ(Mask->SoftedgeMaskEditorMode(), smemR);
    EXPECT_EQ(Mask->Selected_SoftedgeMaskPoint(), nullptr);
    EXPECT_TRUE(F->SpeedButton_Mode_R->isChecked());
    EXPECT_FALSE(F->SpeedButton_Mode_RGBALinked->isChecked());
    F->SpeedButton_Mode_RGBALinked->click();  // down again: grey
    EXPECT_EQ(Mask->SoftedgeMaskEditorMode(), smemRGBA);
    EXPECT_FALSE(F->SpeedButton_Mode_R->isChecked());
    F->SpeedButton_Mode_RGBALinked->click();  // up: the A channel
    EXPECT_EQ(Mask->SoftedgeMaskEditorMode(), smemA);
}

TEST_F(SoftedgeMaskEditorDialogTest, ScreenshotShowsHandlesInTheirTintsAndTheCurveFollowsItsSlider) {
    TForm_QMX_SoftedgeMask_Editor Form;
    Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
    Form.resize(1040, 800);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.Frame->TrackBar_GridBrightness->setValue(60);
    Form.Frame->Button_Select_Start->click();  // the start point selected: light red
    QWidget* Preview = Form.Frame->PaintBox_SoftedgeMask;
    zeltest::RunEventsFor(50);
    const auto Near = [&](const TD3DXVECTOR3& S, const std::function<bool(const QColor&)>& Match) {
        const QImage Image = Preview->grab().toImage();
        const QPointF P = maskPixel(Mask, Preview, S);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Match(Image.pixelColor(int(P.x()) + dx, int(P.y()) + dy))) return true;
        return false;
    };
    EXPECT_TRUE(Near(Mask->StartPoint()->DestPosition, [](const QColor& C) { return C == QColor(255, 128, 128); }));
    // The plain tint is white at 0.75 over the background.
    EXPECT_TRUE(Near(Mask->EndPoint()->DestPosition, [](const QColor& C) {
        return C.red() > 185 && C.red() < 215 && std::abs(C.red() - C.green()) <= 1 && C.blue() >= C.red();
    }));
    // The curve passes the centre in the slider's brightness (0.6).
    const auto Curve = [](const QColor& C) { return C == QColor(153, 153, 153); };
    EXPECT_TRUE(Near({0, 0, 0}, Curve));
    // The info labels sit in their corners.
    const QLabel* Inner = Form.Frame->PaintBox_SoftedgeMask->Panel_Info_TransparentInnerSide;
    const QLabel* Outer = Form.Frame->PaintBox_SoftedgeMask->Panel_Info_OpaqueOuterSide;
    EXPECT_EQ(Inner->geometry().right(), Preview->width() - 2);
    EXPECT_EQ(Inner->y(), 1);
    EXPECT_EQ(Outer->x(), 1);
    EXPECT_EQ(Outer->geometry().bottom(), Preview->height() - 2);
    ASSERT_TRUE(Form.grab().save(zeltest::screenshotPath(QStringLiteral("SoftedgeMaskEditorDialog"))));
    Form.Frame->TrackBar_GridBrightness->setValue(0);
    EXPECT_FALSE(Near({0, 0, 0}, Curve));
}

// "Load from..." imports another file's points (the mask keeps its file);
// "Save as..." into the mask folder and the name list switch the editor,
// the caller's name, the head's mask of the edited side and fire the
// change event.
TEST_F(SoftedgeMaskEditorDialogTest, LoadFromImportsSaveAsAndTheNameListSwitch) {
    QTemporaryDir Elsewhere;
    TQMX_SoftedgeMaskConfiguration Other(Masks.get(), Elsewhere.filePath(QStringLiteral("Other")));
    Other.EndPoint()->DestPosition.y = 0.1f;
    const QString OtherFile = Elsewhere.filePath(QStringLiteral("Other.ZEL_Softedge_mask"));
    ASSERT_TRUE(Other.Save(OtherFile, true));
    ASSERT_NE(Masks->GetSoftedgeMaskForEditing(QStringLiteral("Second")), nullptr);
    const QString OwnFile = Mask->FileName();
    TQMX_SingleAdapterPresentationConfiguration Head;
    Head.SoftedgeMaskName[vsaRight] = QStringLiteral("Edge");
    int Changes = 0;
    bool Checked = false;
    QString Name = QStringLiteral("Edge");
    whenMaskEditorShows([&](TForm_QMX_SoftedgeMask_Editor* Form) {
        TFrame_QMX_SoftedgeMaskEditor* F = Form->Frame;
        whenMaskFileDialogShows([&](QFileDialog* D) { chooseMaskFile(D, OtherFile); });
        F->Button_LoadFrom->click();
        EXPECT_FLOAT_EQ(Mask->EndPoint()->DestPosition.y, 0.1f);
        EXPECT_EQ(Mask->FileName(), OwnFile);
        EXPECT_TRUE(
            zeltest::WaitUntil([&] { return std::abs(readBack()->EndPoint()->DestPosition.y - 0.1f) < 1e-5f; }));
        // A copy in the mask folder: the editor goes on with it.
        whenMaskFileDialogShows([&](QFileDialog* D) {
            chooseMaskFile(D, Path_Presets_SoftedgeMask + QStringLiteral("Copy.ZEL_Softedge_mask"));
        });
        F->Button_SaveAs->click();
        ASSERT_NE(F->AssignedSoftedgeMaskConfiguration(), nullptr);
        EXPECT_EQ(F->AssignedSoftedgeMaskConfiguration()->GetName(), QStringLiteral("Copy"));
        EXPECT_FLOAT_EQ(F->AssignedSoftedgeMaskConfiguration()->EndPoint()->DestPosition.y, 0.1f);
        EXPECT_EQ(Name, QStringLiteral("Copy"));
        EXPECT_EQ(Head.SoftedgeMaskName[vsaRight], QStringLiteral("Copy"));
        EXPECT_EQ(Changes, 1);
        // The name list offers the folder's masks; choosing one switches.
        const int Second = F->ComboBox_SoftedgeMaskName->findText(QStringLiteral("Second"));
        ASSERT_GE(Second, 0);
        F->ComboBox_SoftedgeMaskName->setCurrentIndex(Second);
        emit F->ComboBox_SoftedgeMaskName->activated(Second);
        EXPECT_EQ(F->AssignedSoftedgeMaskConfiguration(), Masks->GetSoftedgeMaskForEditing(QStringLiteral("Second")));
        EXPECT_EQ(Head.SoftedgeMaskName[vsaRight], QStringLiteral("Second"));
        EXPECT_EQ(Changes, 2);
        Checked = true;
        F->Button_Exit->click();
    });
    EXPECT_TRUE(SoftedgeMaskEditorDialog().Execute(Mask, Name, &Head, 0, vsaRight, [&Changes] { ++Changes; }));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(Name, QStringLiteral("Second"));
}

}  // namespace
