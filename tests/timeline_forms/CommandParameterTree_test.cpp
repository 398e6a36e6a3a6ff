// Parameters edited in place in a command's parameter tree: the numeric
// editor writes each change at once between undo steps (one before step,
// after steps only for a changed cell text), Enter ends and Escape cancels,
// and the colour dialog writes every colour it shows, its cancel the start
// colour.

#include "timeline/forms/CommandParameterTree.h"
#include "TimelineFixture.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One millisecond in the units of StartZeit: a start of 1500 ms is stored as 15,000,000.
constexpr int64_t cTreeMs = 10000;

// A bar command with two parameters: its start in ms and a colour.
class TParamCommandClass : public tltest::TBarCommandClass {
public:
    QString ClassName() const override { return "TParamCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    // SetUp maps this number back to the class, which undo needs to create the command again. The
    // two places have to agree.
    int CommandClass_GUID() const override { return 802; }
    QString CommandName() const override { return QStringLiteral("Param command"); }
    // Two nodes directly below the command and none below those, so the tree ends after one level.
    int InTreeEditor_NodeCount(int Level, TVirtualNode*) const override { return Level == 0 ? 2 : 0; }
    bool InTreeEditor_SetNodeDataParameters_ForNodeAtLevel(int, int NodeNr,
                                                           TVirtualTreeNodeData_Command_InTreeEditor& NodeData,
                                                           TVirtualNode*) const override {
        // The node's number serves as the parameter index throughout: 0 is the start and 1 the
        // colour.
        NodeData.ParameterIndex = NodeNr;
        return true;
    }
};

class TParamCommand : public TCustomCommand {
public:
    explicit TParamCommand(TCustomCommandListmanager* AOwner) : TCustomCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        // Created on first use and then kept, so every call gives the same object and its address
        // can stand for the class.
        static const TParamCommandClass Instance;
        return Instance;
    }
    // These components fall on whole bytes (51, 102 and 153 of 255), so the start colour goes
    // through an 8-bit colour dialog without visible loss.
    TInTreeEditorColorValue Color{0.2f, 0.4f, 0.6f, 1.0f};
    std::vector<TInTreeEditorColorValue> ColorsWritten;
    // What the colour dialog does while it runs.
    std::function<void(QColorDialog*)> WhileDialogRuns;

    bool InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) override {
        const int P = E.NodeData ? E.NodeData->ParameterIndex : -1;
        // The command's own row shows its name in whatever column is asked for; the parameter rows
        // below it have a name in column 0 and a value in the others.
        if (!E.NodeData || E.NodeData->Level < 0) {
            E.CellText = ClassType().CommandName();
        } else if (E.Column == 0) {
            E.CellText = P == 0 ? QStringLiteral("Start") : QStringLiteral("Color");
        } else if (P == 0) {
            // This text also decides about after steps: an edit that leaves it as it was gets
            // none.
            E.CellText = QString::number(StartZeit() / cTreeMs);
        } else {
            E.CellText = QColor::fromRgbF(Color.r, Color.g, Color.b).name();
        }
        return true;
    }
    bool InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& Link,
                                     TVirtualTreeNodeData_Command_InTreeEditor*& NodeData, bool) override {
        // The start gets an editor that stays open, hence true. The colour is dealt with
        // completely by a dialog in here, hence false: nothing is left for the tree to open.
        if (NodeData->ParameterIndex == 0) {
            auto* Edit = new TQMX_InTreeEditorLink_TMouseUpDownEdit(Link);
            Edit->setText(QString::number(StartZeit() / cTreeMs));
            return true;
        }
        if (WhileDialogRuns)
            QTimer::singleShot(0, [this] {
                // Queued before the dialog exists, since the code below does not go on until the
                // dialog is closed; the timer fires in the dialog's own event loop. The function
                // is tested again because it may have been taken away by then.
                if (WhileDialogRuns) WhileDialogRuns(InTreeEditorColorDialog());
            });
        TQMX_InTreeEditorLink_TColorDialog Dialog(Link, Color);
        return false;
    }
    void InTreeEditor_MouseUpDownEdit_OnChange(TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit,
                                               TVirtualTreeNodeData_Command_InTreeEditor*&) override {
        bool Ok = false;
        const qlonglong Ms = Edit->text().toLongLong(&Ok);
        // Text that is no number, such as an empty field in the middle of typing, leaves the start
        // alone. Leading zeros are accepted, so "025" gives 25 ms.
        if (Ok) SetStartZeit(Ms * cTreeMs);
    }
    void InTreeEditor_ColorDialog_OnChange(TQMX_InTreeEditorLink_TColorDialog*& Dialog,
                                           TVirtualTreeNodeData_Command_InTreeEditor*&) override {
        Color = Dialog->ColorValue();
        // Keeps every write and not just the last, so a test can follow the colours the dialog
        // passed through.
        ColorsWritten.push_back(Color);
    }
};

// Defined down here because TParamCommand has to be complete before it can be created.
TCustomCommand* TParamCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TParamCommand(AOwner);
}
const TCustomCommandClass& TParamCommandClass::CommandClass() const { return TParamCommand::Class(); }

class CommandParameterTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Undo makes the commands again from their class IDs.
        TSearchPathServices Project = Saved;
        Project.CommandClassFromID = [Before = Saved.CommandClassFromID](int ID, const TCustomCommandClass* Default) {
            if (ID == 802) return &TParamCommand::Class();
            // Other IDs go to the lookup that was there before, or to the given default if there
            // was none, so the usual test commands can still be made.
            return Before ? Before(ID, Default) : Default;
        };
        SetSearchPathServices(Project);
        T.AddTracks(1);
        TCommandListmanager* M = T.Projekt->CommandListManager();
        {
            // The command is created and filled in inside this block, so the access to the list
            // has ended before the tree shows the command.
            TCommandAccess Access(M, true);
            Command = new TParamCommand(M);
            Command->SetAddress(0);
            Command->SetStartZeit(1500 * cTreeMs);
            Command->SetDauer(1000 * cTreeMs);
            Command->GetParentCommandList();
        }
        Tree.resize(320, 160);
        Tree.header()->resizeSection(0, 120);
        Tree.ShowCommand(Command);
        Tree.show();
        // The tests send keys to the tree and grab its picture, so the window has to be on screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    }
    // The node of parameter P.
    TVirtualNode* Parameter(int P) { return Tree.NodeOfItem(Tree.topLevelItem(0)->child(P)); }
    static int Count(const QStringList& Texts, const QString& Start) {
        int N = 0;
        // Finds the text anywhere in a line, not only at its start, and counts a line once.
        // "Saving undo" therefore counts all before steps, and the longer text with the value in
        // brackets only the matching ones.
        for (const QString& Line : Texts) N += Line.contains(Start) ? 1 : 0;
        return N;
    }

    void TearDown() override { SetSearchPathServices(Saved); }

    // The comma runs the environment set-up first and only then reads the services, so Saved holds
    // the state that TearDown has to bring back. As the first member it is also ready before the
    // timeline is built.
    TSearchPathServices Saved = (tltest::SetUpTimelineEnvironment(), SearchPathServices());
    tltest::TTimeline T{600, 300};
    // Declared after the timeline and so destroyed before it, while the command it may still show
    // exists.
    TCommandParameterTreeView Tree;
    TParamCommand* Command = nullptr;
};

// Follows one edit through typing, Enter and undo. The start goes from 1500 to 2 and then to 25,
// as each key is written at once; that gives one before step and two after steps, and a single
// undo goes back to 1500.
TEST_F(CommandParameterTree, TypingWritesLiveBetweenUndoStepsAndUndoRestores) {
    ASSERT_EQ(Tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Tree.topLevelItem(0)->text(0), QStringLiteral("Param command"));
    EXPECT_EQ(Tree.topLevelItem(0)->child(0)->text(1), QStringLiteral("1500"));
    // The command's own row and a cell without column give no editor.
    TQMXCommand_InTreeEditorLink OwnRow(&Tree, Tree.NodeOfItem(Tree.topLevelItem(0)), 1);
    EXPECT_FALSE(OwnRow.DoPrepareEdit());
    TQMXCommand_InTreeEditorLink NoColumn(&Tree, Parameter(0), -1);
    EXPECT_FALSE(NoColumn.DoPrepareEdit());

    zeltest::LogCapture Log;
    ASSERT_TRUE(Tree.EditNode(Parameter(0), 1));
    auto* Edit = dynamic_cast<TQMX_InTreeEditorLink_TMouseUpDownEdit*>(Tree.Editor());
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(Edit->text(), QStringLiteral("1500"));
    EXPECT_EQ(Count(Log.Texts(), QStringLiteral("Saving undo")), 0) << "opening is no change";
    // The editor reaches to the right end of its column.
    const int ColumnRight = Tree.header()->sectionViewportPosition(1) + Tree.header()->sectionSize(1);
    // QRect::right() is the last pixel inside the rectangle: for a column that starts at 120 and
    // is 200 wide, the end is 320 and the edit's right is 319.
    EXPECT_EQ(Edit->geometry().right(), ColumnRight - 1);
    zeltest::RunEventsFor(20);
    const QImage Open = Tree.grab().toImage();
    ASSERT_TRUE(Open.save(zeltest::screenshotPath(QStringLiteral("parameter_tree_open_editor"))));
    // The edit's frame covers the value cell: its base colour is where the
    // tree's row would show the value's text.
    EXPECT_EQ(Open.pixelColor(Tree.viewport()->mapTo(&Tree, Edit->geometry().bottomRight() - QPoint(3, 3))),
              Edit->palette().color(QPalette::Base));

    // With the whole text selected the first key replaces "1500"; otherwise the digit would be
    // added to it.
    Edit->selectAll();
    QTest::keyClicks(Edit, QStringLiteral("2"));
    EXPECT_EQ(Command->StartZeit(), 2 * cTreeMs);
    QTest::keyClicks(Edit, QStringLiteral("5"));
    EXPECT_EQ(Command->StartZeit(), 25 * cTreeMs);
    // The same value again: no after step.
    Edit->setText(QStringLiteral("025"));
    EXPECT_EQ(Command->StartZeit(), 25 * cTreeMs);
    const QStringList Texts = Log.Texts();
    // The brackets hold the value at the time the step was saved: 1500 shows that the before step
    // was taken ahead of the first write.
    EXPECT_EQ(Count(Texts, QStringLiteral("Saving undo (Param command[1500])")), 1) << Texts.join('\n').toStdString();
    EXPECT_EQ(Count(Texts, QStringLiteral("Saving undo")), 1);
    EXPECT_EQ(Count(Texts, QStringLiteral("Saving redo (Param command[2])")), 1);
    EXPECT_EQ(Count(Texts, QStringLiteral("Saving redo (Param command[25])")), 1);
    EXPECT_EQ(Count(Texts, QStringLiteral("Saving redo")), 2);
    // The row shows the live value.
    EXPECT_EQ(Tree.topLevelItem(0)->child(0)->text(1), QStringLiteral("25"));

    // Enter ends the edit; the value stays.
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_FALSE(Tree.IsEditing());
    EXPECT_EQ(Command->StartZeit(), 25 * cTreeMs);

    // Undo brings the start from before the edit back.
    Tree.ShowCommand(nullptr);
    // Undo makes the command anew from its class ID. That is why the tree was told to let go of it
    // first, and why the result is read from the list and no longer through Command.
    ASSERT_TRUE(T.Projekt->UndoManager()->Undo(1));
    TCommandList* List = T.Projekt->CommandListManager()->GetCommandList(TParamCommand::Class(), 0, false);
    ASSERT_TRUE(List && List->CommandCount() == 1);
    EXPECT_EQ(List->GetCommand(0)->StartZeit(), 1500 * cTreeMs);
}

TEST_F(CommandParameterTree, EscapeCancelsTheEditAndEachEditHasItsOwnBeforeStep) {
    zeltest::LogCapture Log;
    ASSERT_TRUE(Tree.EditNode(Parameter(0), 1));
    QWidget* Edit = Tree.Editor();
    static_cast<QLineEdit*>(Edit)->selectAll();
    QTest::keyClicks(Edit, QStringLiteral("7"));
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_FALSE(Tree.IsEditing());
    // Written live: cancelling keeps what was written (undo takes it back).
    EXPECT_EQ(Command->StartZeit(), 7 * cTreeMs);
    ASSERT_TRUE(Tree.EditNode(Parameter(0), 1));
    static_cast<QLineEdit*>(Tree.Editor())->selectAll();
    QTest::keyClicks(Tree.Editor(), QStringLiteral("8"));
    // The second edit starts from the 7 that Escape left behind. Its own before step carries that
    // value, so each of the two edits can be undone for itself.
    EXPECT_EQ(Count(Log.Texts(), QStringLiteral("Saving undo")), 2);
    EXPECT_EQ(Count(Log.Texts(), QStringLiteral("Saving undo (Param command[7])")), 1);
}

TEST_F(CommandParameterTree, CancelledColourDialogWritesTheStartColourBack) {
    const TInTreeEditorColorValue Start = Command->Color;
    // Runs inside the open dialog. The two colours cause one write each and the reject a third,
    // which is where the three entries and the three after steps below come from.
    Command->WhileDialogRuns = [](QColorDialog* Dialog) {
        Dialog->setCurrentColor(QColor(255, 0, 0));
        Dialog->setCurrentColor(QColor(0, 255, 0));
        Dialog->reject();
    };
    zeltest::LogCapture Log;
    // The dialog does its work inside the edit's preparation: no editor opens.
    EXPECT_FALSE(Tree.EditNode(Parameter(1), 1));
    // An ASSERT, because the lines below index three entries and would read past the end if one
    // were missing.
    ASSERT_EQ(Command->ColorsWritten.size(), 3u);
    EXPECT_FLOAT_EQ(Command->ColorsWritten[0].r, 1.0f);
    EXPECT_FLOAT_EQ(Command->ColorsWritten[1].g, 1.0f);
    // The start colour back, as the dialog gives it: 8 bits per component,
    // and the alpha of an ordinary colour value (0).
    const TInTreeEditorColorValue Back = Command->ColorsWritten[2];
    // One step of 8 bits is the allowed difference, as each component has been through a byte on
    // its way back.
    EXPECT_NEAR(Back.r, Start.r, 1.0 / 255);
    EXPECT_NEAR(Back.g, Start.g, 1.0 / 255);
    EXPECT_NEAR(Back.b, Start.b, 1.0 / 255);
    EXPECT_FLOAT_EQ(Back.a, 0.0f);
    EXPECT_EQ(Tree.topLevelItem(0)->child(1)->text(1), QColor(51, 102, 153).name());
    EXPECT_EQ(Count(Log.Texts(), QStringLiteral("Saving undo")), 1);
    EXPECT_EQ(Count(Log.Texts(), QStringLiteral("Saving redo")), 3);

    // OK keeps the colour picked.
    Command->WhileDialogRuns = [](QColorDialog* Dialog) {
        Dialog->setCurrentColor(QColor(0, 0, 255));
        Dialog->accept();
    };
    // Removes the three writes of the cancelled dialog, so the size below counts the second dialog
    // alone.
    Command->ColorsWritten.clear();
    EXPECT_FALSE(Tree.EditNode(Parameter(1), 1));
    // One write for the colour that was set; accepting adds no other.
    ASSERT_EQ(Command->ColorsWritten.size(), 1u);
    EXPECT_FLOAT_EQ(Command->Color.b, 1.0f);
}

TEST(InTreeEditorColorValue, ComponentsGoIntoTheirBytes) {
    // Red sits in the lowest byte and alpha in the highest. 0.5 times 255 is 127.5, which is cut
    // to 0x7F and not rounded up, so the parts FF, 00, 7F and FF follow each other from alpha down
    // to red.
    EXPECT_EQ(InTreeEditorColorValueToColor({1.0f, 0.5f, 0.0f, 1.0f}), 0xFF007FFFu);
    // The way back: the lowest byte 00 is red, 0x80 is green with 128 of 255, 0xFF is blue, and
    // the empty top byte gives an alpha of 0.
    const TInTreeEditorColorValue C = InTreeEditorColorToColorValue(0x00FF8000u);
    EXPECT_FLOAT_EQ(C.r, 0.0f);
    EXPECT_FLOAT_EQ(C.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(C.b, 1.0f);
    EXPECT_FLOAT_EQ(C.a, 0.0f);
}

}  // namespace
