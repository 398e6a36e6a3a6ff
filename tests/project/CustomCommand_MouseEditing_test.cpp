// The base command's mouse editing: hit tests, the edit offered under the
// pointer, drags, status texts, the overlay it paints and the parameter tree.

#include "MouseEditingFixture.h"

#include <QImage>
#include <QPainter>

using namespace mousetest;

namespace {

// A class whose commands always have a duration of 0.
class TFixedCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TFixedCommand"; }
    // Defined below TFixedCommand, because both bodies need that class to be complete.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    // Makes a command ignore the duration it is given: one added with 50 pixels still reports 0.
    bool Dauer_IsFixed() const override { return true; }
    int CommandClass_GUID() const override { return 504; }
};

class TFixedCommand : public TTestCommand {
public:
    explicit TFixedCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, Class()) {}
    // One instance, built on first use and shared by all commands of the class. CommandClass()
    // returns the same object, so the class reached through a command and the one reached through
    // the class itself are identical.
    static const TCustomCommandClass& Class() {
        static const TFixedCommandClass Instance;
        return Instance;
    }
};

TCustomCommand* TFixedCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TFixedCommand(AOwner);
}
const TCustomCommandClass& TFixedCommandClass::CommandClass() const { return TFixedCommand::Class(); }

// Two nodes on level 0, one under each on level 1.
class TTreeCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TTreeCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int CommandClass_GUID() const override { return 505; }
    // Level == 1 converts to 1 or 0: two nodes on level 0, one on level 1 and none below, which is
    // what ends the descent.
    int InTreeEditor_NodeCount(int Level, TVirtualNode*) const override { return Level == 0 ? 2 : Level == 1; }
    bool InTreeEditor_SetNodeDataParameters_ForNodeAtLevel(int Level, int NodeNr,
                                                           TVirtualTreeNodeData_Command_InTreeEditor& NodeData,
                                                           TVirtualNode*) const override {
        // Combines level and number so that a test can tell from the index which call filled the
        // node: 0 and 1 on level 0, and 10 for both nodes on level 1, as each is number 0 under
        // its parent.
        NodeData.ParameterIndex = 10 * Level + NodeNr;
        return true;
    }
};

class TTreeCommand : public TTestCommand {
public:
    explicit TTreeCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TTreeCommandClass Instance;
        return Instance;
    }
};

TCustomCommand* TTreeCommandClass::Create(TCustomCommandListmanager* AOwner) const { return new TTreeCommand(AOwner); }
const TCustomCommandClass& TTreeCommandClass::CommandClass() const { return TTreeCommand::Class(); }

// Nodes are numbered from 1 in the order they were added.
class TTestTree : public TCommandParameterTree {
public:
    // Parent is the number of the parent node, 0 for a node without one. The tree owns the data
    // handed to it.
    struct TNode {
        int Parent;
        std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data;
    };
    std::vector<TNode> Nodes;
    std::vector<int> Invalidated;

    // The pointer is just a number in disguise and must not be dereferenced. Numbers start at 1 so
    // that 0 can stand for a null node. The step through intptr_t matches the integer to the width
    // of a pointer.
    static TVirtualNode* ToNode(int Number) { return reinterpret_cast<TVirtualNode*>(static_cast<intptr_t>(Number)); }
    static int ToNumber(TVirtualNode* Node) { return static_cast<int>(reinterpret_cast<intptr_t>(Node)); }

    TVirtualNode* AddChild(TVirtualNode* Parent,
                           std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data) override {
        Nodes.push_back({ToNumber(Parent), std::move(Data)});
        // The size after the push is the 1-based number of the node just added, which is why the
        // lookups below subtract 1.
        return ToNode(static_cast<int>(Nodes.size()));
    }
    // Node must not be null: number 0 would lead to index -1. For a node without a parent the
    // result is null.
    TVirtualNode* NodeParent(TVirtualNode* Node) override { return ToNode(Nodes[ToNumber(Node) - 1].Parent); }
    TVirtualNode* PrevSibling(TVirtualNode* Node) override { return Sibling(ToNumber(Node), -1); }
    TVirtualNode* NextSibling(TVirtualNode* Node) override { return Sibling(ToNumber(Node), 1); }
    void InvalidateNode(TVirtualNode* Node) override { Invalidated.push_back(ToNumber(Node)); }

private:
    // Walks the list in the given direction and skips nodes under other parents. With the parents
    // 0, 1, 2, 1, 4, going back from node 4 passes node 3, whose parent is 2, and finds node 2.
    // Null means there is no sibling on that side.
    TVirtualNode* Sibling(int Number, int Step) {
        const int Parent = Nodes[Number - 1].Parent;
        for (int N = Number + Step; N >= 1 && N <= static_cast<int>(Nodes.size()); N += Step)
            if (Nodes[N - 1].Parent == Parent) return ToNode(N);
        return nullptr;
    }
};

class CustomCommandMouseEditingTest : public MouseEditingTest {
protected:
    mousetest::TTestTrack Track;

    // What the command offers with the pointer at X, no button pressed.
    TMehrSpurmodus Offer(TCustomCommand* Command, int X, TScanCommandMode Mode = ScanAllModi, int Keys = 0) {
        Track.Mode = msmIdle;
        Track.Cursor = -1;
        Track.MausKeys = Keys;
        Track.MausPos = QPoint(X, 10);
        return Command->CalcCommandMehrSpurModus(&Track, Mode);
    }
    // Selected, and the manager's selected command when Focused.
    void MarkSelected(TCustomCommand* Command, bool Focused) {
        Manager->MultiSelect = true;
        Command->SetSelected(true);
        if (!Focused) Manager->SetSelectedCommandDirect(nullptr);
    }
};

TEST_F(CustomCommandMouseEditingTest, HitTestsOfferHandlesAndMove) {
    enum TState { NotSelected, FlaggedOnly, Focused };
    // Each command starts at pixel 200. Unselected, it is hit from 199 to 301 and offers a move
    // alone. Flagged, its end handle covers 294 to 301. On the focused command handles reach
    // further out, and on one just 10 pixels wide they give way to the middle: 194 to 201 is the
    // start, 202 to 208 the move, 209 to 216 the end.
    struct {
        TState State;
        int EndPixel;
        int X;
        TScanCommandMode Mode;
        TMehrSpurmodus Expected;
    } const Cases[] = {
        {Focused, 300, 296, ScanAllModi, msmMoveDauer},
        {Focused, 300, 303, ScanAllModi, msmMoveDauer},
        {Focused, 300, 204, ScanAllModi, msmMoveStartZeit},
        {Focused, 300, 250, ScanAllModi, msmMoveCommand},
        {Focused, 300, 310, ScanAllModi, msmIdle},
        {Focused, 300, 296, ScanBaseModi, msmMoveCommand},
        {Focused, 300, 250, ScanExtendedmodi, msmIdle},
        {Focused, 300, 296, ScanExtendedmodi, msmMoveDauer},
        {NotSelected, 300, 296, ScanAllModi, msmMoveCommand},
        {NotSelected, 300, 199, ScanAllModi, msmMoveCommand},
        {NotSelected, 300, 301, ScanAllModi, msmMoveCommand},
        {NotSelected, 300, 198, ScanAllModi, msmIdle},
        {NotSelected, 300, 302, ScanAllModi, msmIdle},
        {FlaggedOnly, 300, 294, ScanAllModi, msmMoveDauer},
        {FlaggedOnly, 300, 301, ScanAllModi, msmMoveDauer},
        {FlaggedOnly, 300, 293, ScanAllModi, msmMoveCommand},
        {FlaggedOnly, 300, 302, ScanAllModi, msmIdle},
        {Focused, 210, 209, ScanAllModi, msmMoveDauer},
        {Focused, 210, 216, ScanAllModi, msmMoveDauer},
        {Focused, 210, 217, ScanAllModi, msmIdle},
        {Focused, 210, 208, ScanAllModi, msmMoveCommand},
        {Focused, 210, 194, ScanAllModi, msmMoveStartZeit},
        {Focused, 210, 201, ScanAllModi, msmMoveStartZeit},
        {Focused, 210, 202, ScanAllModi, msmMoveCommand},
    };
    // Indexed by the expected mode, so the order follows the mode enum. Idle has -1 because the
    // cursor is left untouched then; the other -1 entries are modes that no case expects.
    const int Cursors[] = {-1, -1, -1, -1, -1, -1, CursorMoveStartZeit, CursorMoveDauer, CursorMoveCommand};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "state " << Case.State << " end " << Case.EndPixel << " x " << Case.X
                                        << " mode " << Case.Mode);
        // Drops the selection left by the previous case, which would otherwise change the handles
        // offered here.
        Manager->UnSelectAll(nullptr);
        TCustomCommand* C = Add(0, 200 * UnitsPerPixel, (Case.EndPixel - 200) * UnitsPerPixel);
        if (Case.State != NotSelected) MarkSelected(C, Case.State == Focused);
        EXPECT_EQ(Offer(C, Case.X, Case.Mode), Case.Expected);
        EXPECT_EQ(Track.Cursor, Cursors[Case.Expected]);
        // Without a button the edit is just offered: the result names it, but the track stays
        // idle.
        EXPECT_EQ(Track.Mode, msmIdle);
        if (Case.Expected != msmIdle) EXPECT_EQ(Manager->ActualCommand(), C);
        // The next case adds its command at the same place, so this one has to go first.
        C->DeleteCommand();
        Settle();
    }
}

TEST_F(CustomCommandMouseEditingTest, NeighboursClipTheGripAndFixedDurationsHaveNoHandles) {
    TCustomCommand* Prev = Add(0, 100 * UnitsPerPixel, 50 * UnitsPerPixel);
    TCustomCommand* C = Add(0, 200 * UnitsPerPixel, 100 * UnitsPerPixel);
    // The next command starts within the pixel after C's end.
    Add(0, 300 * UnitsPerPixel + 500, 50 * UnitsPerPixel);
    int MinPos = 0;
    int MaxPos = 0;
    EXPECT_TRUE(C->IsXInCommand(&Track, 250, MinPos, MaxPos));
    // The grip is normally one pixel wider than the command on both sides, 199 to 301 here. The
    // next command takes pixel 301 away, so the right side ends at 300.
    EXPECT_EQ(MinPos, 199);
    EXPECT_EQ(MaxPos, 300);
    EXPECT_FALSE(C->IsXInCommand(&Track, 301, MinPos, MaxPos));
    // The manager's selected command has the wider grip.
    MarkSelected(Prev, true);
    EXPECT_TRUE(Prev->IsXInCommand(&Track, 142, MinPos, MaxPos));
    // Prev covers pixels 100 to 150, so the grip of the selected command extends 9 pixels to the
    // left and 7 to the right of it.
    EXPECT_EQ(MinPos, 91);
    EXPECT_EQ(MaxPos, 157);

    // Placed on another address, away from the commands above, with a duration that the class
    // ignores.
    TCustomCommand* Fixed = Add<TFixedCommand>(1, 400 * UnitsPerPixel, 50 * UnitsPerPixel);
    MarkSelected(Fixed, true);
    EXPECT_EQ(Fixed->Dauer(), 0);
    // Both sides of pixel 400 offer a move. A focused command of another class would have a start
    // or end handle there, but this one has no length to change.
    EXPECT_EQ(Offer(Fixed, 405), msmMoveCommand);
    EXPECT_EQ(Offer(Fixed, 395), msmMoveCommand);

    QRect Extends;
    EXPECT_TRUE(C->IsPosInCommand(&Track, QPoint(250, 5), &Extends, false));
    // QRect built from two points includes both corners, so this covers pixels 200 to 300: the
    // command itself, without the extra pixel of the grip.
    EXPECT_EQ(Extends, QRect(QPoint(200, 0), QPoint(300, 40)));
}

TEST_F(CustomCommandMouseEditingTest, PressedButtonsStartTheEdit) {
    // Selected and earlier than C, so that the selection begins at pixel 100 while C begins at
    // 200. This makes the area of a scale differ from C's own span.
    TCustomCommand* Early = Add(1, 100 * UnitsPerPixel, 50 * UnitsPerPixel);
    TCustomCommand* C = Add(0, 200 * UnitsPerPixel, 100 * UnitsPerPixel);
    MarkSelected(Early, false);
    MarkSelected(C, true);

    // Left button on the end handle: the track drags the end.
    EXPECT_EQ(Offer(C, 296, ScanAllModi, 1), msmMoveDauer);
    EXPECT_EQ(Track.Mode, msmMoveDauer);
    // The button went down at pixel 296, but the pointer is put on the exact end at 300, so the
    // drag starts from the edge and not 4 pixels beside it.
    EXPECT_EQ(Track.PointerJumps.back(), 300 * UnitsPerPixel);

    // Right button on the end handle: a scale of the selection up to this end.
    EXPECT_EQ(Offer(C, 296, ScanAllModi, 2), msmScaleCommand);
    EXPECT_EQ(Track.Mode, msmScaleCommand);
    ASSERT_TRUE(Manager->Scaler_Active());
    // A reference into the manager: the checks after the next Offer read the new scale through it.
    const TScalerData& D = Manager->Scaler_Data();
    // Dragging the end scales from the start of the whole selection, Early's 100, up to C's end at
    // 300.
    EXPECT_EQ(D.Scaler_AreaStart_Init, 100 * UnitsPerPixel);
    EXPECT_EQ(D.Scaler_AreaEnd_Init, 300 * UnitsPerPixel);
    EXPECT_FALSE(D.Scaler_MoveAreaStart);
    EXPECT_EQ(Manager->Scaler_Mode(), smMoveOutside);

    // Right button on the start handle: the start moves, up to the selection's end.
    EXPECT_EQ(Offer(C, 204, ScanAllModi, 2), msmScaleCommand);
    // With the start handle the area begins at C's own start instead, so Early lies outside it.
    EXPECT_EQ(D.Scaler_AreaStart_Init, 200 * UnitsPerPixel);
    EXPECT_EQ(D.Scaler_AreaEnd_Init, 300 * UnitsPerPixel);
    EXPECT_TRUE(D.Scaler_MoveAreaStart);
}

TEST_F(CustomCommandMouseEditingTest, DraggingAStartHandleMovesTheFamilyByTheSmallerDelta) {
    TCustomCommand* First = Add(0, 200 * UnitsPerPixel, 100 * UnitsPerPixel);
    TCustomCommand* Second = Add(1, 500 * UnitsPerPixel, 100 * UnitsPerPixel);
    MarkSelected(Second, false);
    MarkSelected(First, true);
    Track.Mode = msmMoveStartZeit;
    Track.MausMoved = true;
    // First can move its start left by 200 pixels before it reaches 0, Second by 500. The wish of
    // 350 is therefore cut to 200 for both, which keeps the distance between them.
    Track.NextDeltaX = -350 * UnitsPerPixel;
    EXPECT_TRUE(First->CommandMehrSpurModusVerarbeitung(&Track));
    Settle();
    EXPECT_EQ(Track.DeltaX_Total, -200 * UnitsPerPixel);
    EXPECT_EQ(First->PossibleStartZeit(), 0);
    // The ends stay where they were: moving a start left makes the command longer, here First from
    // 100 to 300 pixels.
    EXPECT_EQ(First->EndZeit(), 300 * UnitsPerPixel);
    EXPECT_EQ(Second->PossibleStartZeit(), 300 * UnitsPerPixel);
    EXPECT_EQ(Second->EndZeit(), 600 * UnitsPerPixel);
    // The pointer follows the start of the dragged command to the position really reached, not to
    // the one wished for.
    EXPECT_EQ(Track.PointerJumps.back(), 0);
    EXPECT_EQ(Control.UndoNotes, 1);

    // Without a movement of the pointer nothing happens.
    Track.MausMoved = false;
    // The delta is still set on the track; the missing pointer movement alone makes the call
    // return false.
    EXPECT_FALSE(First->CommandMehrSpurModusVerarbeitung(&Track));
}

TEST_F(CustomCommandMouseEditingTest, ModeDescriptionParts) {
    TCustomCommand* C = Add(0, 2 * Sec, Sec);
    // Fetched before the comment is set further down, and used there again as the part that
    // follows the comment.
    const QString Head = C->CommandDescription(true);
    EXPECT_TRUE(C->GetModeDescription(msmIdle, ModeDescriptionLevel(gmdlFirst)).isEmpty());
    const QString Move = C->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlFirst));
    // The first level begins with the command's description, then the mode, then the positions.
    // The factor appears for a scale alone.
    EXPECT_TRUE(Move.startsWith(Head + "\r\nMove (Right-click: Open Popup-menu)\r\n Startpos: ")) << Move.toStdString();
    EXPECT_TRUE(Move.contains("\r\n Endpos: ") && Move.contains("\r\n Duration: "));
    EXPECT_TRUE(Move.endsWith("\r\n"));
    EXPECT_FALSE(Move.contains("Factor"));
    // At the middle level the move adds nothing but a line break.
    EXPECT_EQ(C->GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle)), "\r\n");

    C->SetComment("Intro");
    // 0 to 100 becomes 0 to 200, so the text shows a factor of 2 with five decimals.
    Manager->Scaler_SetData(0, 100, false, -1, 200);
    const QString Scale = C->GetModeDescription(msmScaleCommand, ModeDescriptionLevel(gmdlFirst));
    EXPECT_TRUE(Scale.startsWith("Intro\r\n" + Head + "\r\nScale \r\n - Factor: 2.00000\r\n - Destination:"))
        << Scale.toStdString();
}

TEST_F(CustomCommandMouseEditingTest, OverlayDrawsTheActionImageAndTheSelectionMarker) {
    TCustomCommand* C = Add(0, 2 * Sec, Sec);
    MarkSelected(C, true);
    // The overlay picks its image by the action in progress, so the command needs an edit with an
    // owner before it is painted.
    Manager->ClearCommandsInProgress(C, true);
    Manager->AddCommandInProgress(C, cipaMoveCommand, false);

    QImage ActionImage(10, 10, QImage::Format_ARGB32);
    ActionImage.fill(Qt::blue);
    {
        QPainter Frame(&ActionImage);
        Frame.setPen(Qt::red);
        // An outline drawn with a one-pixel pen extends one pixel past the given width and height,
        // so 9 by 9 frames the whole 10 by 10 image. The painter's own block ends it before the
        // image is used.
        Frame.drawRect(0, 0, 9, 9);
    }
    QImage Marker(10, 10, QImage::Format_ARGB32);
    Marker.fill(Qt::green);
    SetCommandInProgressActionImage(cipaMoveCommand, ActionImage);
    SetCommandSelectionMarkerImage(Marker);

    QImage Canvas(60, 50, QImage::Format_ARGB32);
    Canvas.fill(Qt::white);
    {
        QPainter Painter(&Canvas);
        // The rectangle covers x 20 to 39 and y 15 to 34. The canvas is larger, so that what is
        // painted outside it can be checked too.
        C->PaintAfterPaint(&Track, QRect(20, 15, 20, 20), Painter);
    }
    // The images are set through free functions and not on the command, so they are cleared again
    // to keep them out of other tests.
    SetCommandInProgressActionImage(cipaMoveCommand, QImage());
    SetCommandSelectionMarkerImage(QImage());

    EXPECT_EQ(Canvas.pixelColor(30, 30), QColor(Qt::blue));  // fill
    EXPECT_EQ(Canvas.pixelColor(20, 30), QColor(Qt::red));   // frame
    EXPECT_EQ(Canvas.pixelColor(39, 30), QColor(Qt::red));
    EXPECT_EQ(Canvas.pixelColor(19, 30), QColor(Qt::white));
    // Marker: 4 pixels wider on both sides, raised by 1, 10 high.
    EXPECT_EQ(Canvas.pixelColor(16, 14), QColor(Qt::green));
    // The marker spans x 16 to 43 (20 - 4 to 39 + 4) and y 14 to 23; row 24 and column 44 are the
    // first pixels outside it.
    EXPECT_EQ(Canvas.pixelColor(43, 23), QColor(Qt::green));
    EXPECT_EQ(Canvas.pixelColor(16, 24), QColor(Qt::white));
    EXPECT_EQ(Canvas.pixelColor(44, 20), QColor(Qt::white));
}

TEST_F(CustomCommandMouseEditingTest, InProgressActionsThatStillAllowAnother) {
    TCustomCommand* C = Add(0, 2 * Sec, Sec);
    // A command that is not in the set has no action yet and so allows one.
    EXPECT_TRUE(C->CommandInProgressContinue());
    const std::pair<TCommandsInProgressAction, bool> Cases[] = {
        {cipaNull, true},         {cipaMoveStartZeit, true}, {cipaMoveDauer, true},
        {cipaMoveCommand, false}, {cipaIsDropTarget, false},
    };
    for (const auto& [Action, Continue] : Cases) {
        // The set must be emptied for each case, because actions merge: a start followed by a
        // duration would become cipaMoveCommand and no longer allow another.
        Manager->ClearCommandsInProgress(C, true);
        Manager->AddCommandInProgress(C, Action, false);
        EXPECT_EQ(C->CommandInProgressContinue(), Continue) << Action;
    }
}

TEST_F(CustomCommandMouseEditingTest, ParameterTreeNodesAndSiblingRepaint) {
    TCustomCommand* C = Add<TTreeCommand>(0, 0, Sec);
    TTestTree Tree;
    EXPECT_FALSE(C->InTreeEditor_AddToTree(&Tree, nullptr));
    // Stops the test on a wrong count, as the loop below uses the node index to read Expected.
    ASSERT_EQ(Tree.Nodes.size(), 5u);
    // Nodes are added depth first: the root at level -1, then each level 0 node directly followed
    // by its child. Hence node 3 lies under 2 and node 5 under 4.
    struct {
        int Parent, Level, NodeNr, ParameterIndex;
    } const Expected[] = {{0, -1, 0, -2}, {1, 0, 0, 0}, {2, 1, 0, 10}, {1, 0, 1, 1}, {4, 1, 0, 10}};
    for (size_t I = 0; I < Tree.Nodes.size(); ++I) {
        SCOPED_TRACE(I);
        const auto& Node = Tree.Nodes[I];
        EXPECT_EQ(Node.Parent, Expected[I].Parent);
        EXPECT_EQ(Node.Data->Command, C);
        EXPECT_EQ(Node.Data->Level, Expected[I].Level);
        EXPECT_EQ(Node.Data->NodeNr, Expected[I].NodeNr);
        EXPECT_EQ(Node.Data->ParameterIndex, Expected[I].ParameterIndex);
    }
    C->InTreeEditor_InvalidateSiblings(&Tree, TTestTree::ToNode(4));
    // Node 4 has parent 1 and sibling 2, and those are repainted, the parent first. The node
    // itself and the children 3 and 5 are left out.
    EXPECT_EQ(Tree.Invalidated, (std::vector<int>{1, 2}));

    // The base class adds only the root node and has no cell text of its own.
    TCustomCommand* Plain = Add(1, 0, Sec);
    TTestTree PlainTree;
    Plain->InTreeEditor_AddToTree(&PlainTree, nullptr);
    EXPECT_EQ(PlainTree.Nodes.size(), 1u);
    TVSTGetCellTextEventArgs E;
    Plain->InTreeEditor_GetCellText(E);
    EXPECT_EQ(E.CellText, "?!?");
}

}  // namespace
