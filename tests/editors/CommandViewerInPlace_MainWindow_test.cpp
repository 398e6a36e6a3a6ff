// Parameters edited in place in the command viewer frame as the program
// shows it: "Edit..." on a shader fade-all command of an object track opens
// its editor, whose parameter tree edits a value cell with the numeric cell
// editor (Enter ends, Escape cancels, one undo step of the main window gives
// the old value back) and the colour row with the colour dialog (a cancel
// brings the starting colour back).

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/visual/Frame_CommandViewerEditor.h"
#include "editors/visual/MirevoShaderFadeAllParametersEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ShaderCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace viewerinplacetest {

using namespace mainwindowtest;

constexpr int64_t cViewerSec = 10000000;
constexpr int cAddress = 3;

class CommandViewerInPlaceMainWindow : public MainWindowFixture {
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
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        const QString name = DataRoot.filePath(QStringLiteral("viewerinplace.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QString::number(cAddress));
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();

        // The reference load-object command: its technique describes SV[3]
        // as numbers and SV[12] as a colour.
        const QString fx = DataRoot.filePath(QStringLiteral("tint.zelfx"));
        QFile effect(fx);
        ASSERT_TRUE(effect.open(QIODevice::WriteOnly | QIODevice::Truncate));
        effect.write(
            "technique Tint\n"
            "#define SV[3] 0 0 0 0 Gain\n"
            "#define SV[12]c 1 0 0 1 Tint|R|G|B|A\n"
            "pass P\n");
        effect.close();
        {
            TCommandAccess access(M, true);
            auto* reference = new TMirevoObjectLoadObjectCommand(M);
            reference->SetAddress(cAddress);
            reference->SetStartZeit(0);
            reference->SetDauer(20 * cViewerSec);
            reference->GetParentCommandList();
            reference->SetShaderFile(fx);
            reference->FShaderTechniqueToUse = QStringLiteral("Tint");
            auto* shader = new TMirevoShaderFadeAllValuesCommand(M);
            shader->SetAddress(cAddress);
            shader->SetStartZeit(1 * cViewerSec);
            shader->SetDauer(2 * cViewerSec);
            shader->GetParentCommandList();
            shader->SetShaderVariable(3, TQMX_Value4{0.25f, 0, 0, 0});
            shader->SetShaderVariable(12, TQMX_Value4{1, 0, 0, 1});
        }
    }
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
    }

    // The project's shader command (undo puts a new one in its place).
    TMirevoShaderFadeAllValuesCommand* Shader() {
        TCommandList* list = M->GetCommandList(TMirevoShaderFadeAllValuesCommand::Class(), cAddress, false);
        return list && list->CommandCount() == 1 ? dynamic_cast<TMirevoShaderFadeAllValuesCommand*>(list->GetCommand(0))
                                                 : nullptr;
    }
    // "Edit..." of the command's context menu.
    TForm_MirevoShaderFadeAllParametersCommandEditor* EditFromMenu(TCustomCommand* Command) {
        return qobject_cast<TForm_MirevoShaderFadeAllParametersCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, Command));
    }
    // A click into the middle of a cell, as the user starts an edit;
    // BeforeClick runs once the cell is in view.
    void ClickCell(TCommandViewerTree* Tree, QTreeWidgetItem* Item, int Column,
                   const std::function<void()>& BeforeClick = {}) {
        Tree->scrollToItem(Item);
        zeltest::RunEventsFor(20);
        const QRect cell = Tree->visualItemRect(Item).intersected(
            QRect(Tree->header()->sectionViewportPosition(Column), 0, Tree->header()->sectionSize(Column), 100000));
        ASSERT_FALSE(cell.isEmpty());
        if (BeforeClick) BeforeClick();
        QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, cell.center());
    }
    TQMX_Value4 Variable(int N) {
        TMirevoShaderFadeAllValuesCommand* shader = Shader();
        return shader ? shader->GetShaderVariable(N) : TQMX_Value4{-1, -1, -1, -1};
    }
    void MainWindowUndo() {
        Window->Action_Edit_Undo->setEnabled(true);
        Window->Action_Edit_Undo->trigger();
    }

    TSearchPathServices SavedSearchPathServices;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
};

TEST_F(CommandViewerInPlaceMainWindow, ANumericCellIsWrittenLiveEndsWithEnterAndOneUndoStepBringsTheOldValueBack) {
    auto* form = EditFromMenu(Shader());
    ASSERT_NE(form, nullptr);
    TCommandViewerTree* tree = form->Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->VirtualStringTree1;
    QTreeWidgetItem* sv3 = tree->topLevelItem(0)->child(3);
    ASSERT_EQ(sv3->childCount(), 2);
    sv3->setExpanded(true);
    QTreeWidgetItem* values = sv3->child(1);
    TUndo_Manager* undo = Project->UndoManager();

    // Escape without a change: the editor goes, the value and the undo list stay.
    const int undoAtOpen = undo->UndoCount();
    ClickCell(tree, values, 0);
    ASSERT_TRUE(tree->IsEditing());
    auto* edit = qobject_cast<QLineEdit*>(tree->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("000.2500000"));
    // The editor reaches from the cell to its column's right end.
    const int right = tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0) - 1;
    EXPECT_EQ(edit->geometry().right(), right);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(Variable(3).x, 0.25f);
    EXPECT_EQ(undo->UndoCount(), undoAtOpen);

    // Typing writes at once; Enter ends the edit.
    ClickCell(tree, values, 0);
    ASSERT_TRUE(tree->IsEditing());
    edit = qobject_cast<QLineEdit*>(tree->Editor());
    ASSERT_NE(edit, nullptr);
    // A picture of the open editor in its cell.
    form->resize(640, 620);
    zeltest::RunEventsFor(50);
    const QImage image = tree->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("CommandViewer_OpenNumberEditor"))));
    const QRect editRect = edit->geometry();
    QSet<QRgb> inEditor;
    for (int x = editRect.left() + 2; x < editRect.right() - 2; ++x)
        inEditor.insert(image.pixel(QPoint(x, editRect.center().y()) * image.devicePixelRatio()));
    EXPECT_GT(inEditor.size(), 2) << "the editor's frame and text are drawn";
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0.75"));
    EXPECT_EQ(Variable(3).x, 0.75f);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(values->text(0), QStringLiteral("000.7500000"));
    EXPECT_GT(undo->UndoCount(), undoAtOpen);

    // Escape after typing ends the edit with the value the typing wrote.
    ClickCell(tree, values, 1);
    ASSERT_TRUE(tree->IsEditing());
    edit = qobject_cast<QLineEdit*>(tree->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("000.0000000"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(Variable(3).y, 2.0f);
    form->scButton_OK->click();
    EXPECT_EQ(Variable(3).x, 0.75f);
    EXPECT_EQ(Variable(3).y, 2.0f);

    // One undo step of the main window for each edit.
    MainWindowUndo();
    EXPECT_EQ(Variable(3).x, 0.75f);
    EXPECT_EQ(Variable(3).y, 0.0f);
    MainWindowUndo();
    EXPECT_EQ(Variable(3).x, 0.25f);
    EXPECT_EQ(Variable(3).y, 0.0f);
}

TEST_F(CommandViewerInPlaceMainWindow, TheColourRowOpensTheColourDialogAndACancelBringsTheStartColourBack) {
    auto* form = EditFromMenu(Shader());
    ASSERT_NE(form, nullptr);
    TCommandViewerTree* tree = form->Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->VirtualStringTree1;
    QTreeWidgetItem* sv12 = tree->topLevelItem(0)->child(12);
    ASSERT_EQ(sv12->childCount(), 3) << "a colour variable has a colour row";
    sv12->setExpanded(true);
    QTreeWidgetItem* colourRow = sv12->child(2);
    TUndo_Manager* undo = Project->UndoManager();
    const int undoAtOpen = undo->UndoCount();

    // What the dialog showed when it opened, and what the user does there.
    QColor shownAtStart;
    std::function<void(QColorDialog*)> user;
    auto runDialog = [&] {
        ClickCell(tree, colourRow, 0, [&] {
            QTimer::singleShot(0, [&] {
                QColorDialog* dialog = InTreeEditorColorDialog();
                if (!zeltest::WaitUntil([dialog] { return dialog->isVisible(); }, 2000)) {
                    ADD_FAILURE() << "no colour dialog";
                    return;
                }
                shownAtStart = dialog->currentColor();
                user(dialog);
            });
        });
    };

    // OK on green: red, green and blue are taken, alpha stays.
    user = [](QColorDialog* D) {
        D->setCurrentColor(QColor(0, 255, 0));
        D->accept();
    };
    runDialog();
    EXPECT_EQ(shownAtStart, QColor(255, 0, 0));
    EXPECT_FALSE(tree->IsEditing()) << "the dialog leaves no editor in the cell";
    TQMX_Value4 colour = Variable(12);
    EXPECT_EQ(colour.x, 0.0f);
    EXPECT_EQ(colour.y, 1.0f);
    EXPECT_EQ(colour.z, 0.0f);
    EXPECT_EQ(colour.w, 1.0f);
    EXPECT_GT(undo->UndoCount(), undoAtOpen);

    // The row shows the new colour.
    form->resize(640, 620);
    tree->scrollToItem(colourRow);
    zeltest::RunEventsFor(50);
    const QImage image = tree->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("CommandViewer_ShaderColourRow"))));
    const QRect rowRect = tree->visualItemRect(colourRow);
    const QPoint inside(tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0) / 2,
                        rowRect.center().y());
    const QColor painted = image.pixelColor(inside * image.devicePixelRatio());
    EXPECT_EQ(painted, QColor(0, 255, 0)) << painted.name().toStdString();

    // Blue shown, then Cancel: green again, through one more change.
    user = [this](QColorDialog* D) {
        D->setCurrentColor(QColor(0, 0, 255));
        EXPECT_EQ(Variable(12).z, 1.0f) << "the colour follows the dialog at once";
        D->reject();
    };
    runDialog();
    EXPECT_EQ(shownAtStart, QColor(0, 255, 0));
    colour = Variable(12);
    EXPECT_EQ(colour.x, 0.0f);
    EXPECT_EQ(colour.y, 1.0f);
    EXPECT_EQ(colour.z, 0.0f);
    EXPECT_EQ(colour.w, 1.0f);

    // The value row of the colour variable is a number cell as any other.
    ASSERT_TRUE(tree->EditNode(tree->NodeOfItem(sv12->child(1)), 3));
    tree->CancelEditNode();
    form->scButton_OK->click();

    // Undoing the editor's steps gives the red it started with.
    for (int steps = undo->UndoCount() - undoAtOpen; steps > 0; --steps) MainWindowUndo();
    EXPECT_EQ(Variable(12).x, 1.0f);
    EXPECT_EQ(Variable(12).y, 0.0f);
}

}  // namespace viewerinplacetest
