/*
 * Shows the parameters of one command as a tree with in-place editing, where the command itself
 * supplies rows, cell texts and editors. ShowCommand lets the command fill the tree through
 * AddChild, and a row asks the command for its text whenever the view needs it. To edit, the
 * delegate creates a link, the command attaches an editor to it, and the tree keeps both until the
 * edit ends. Changes go straight into the command while the editor is in use, wrapped in undo
 * bookkeeping and exclusive access, after which the row is repainted. The nodes belong to the tree
 * view and the items only point to them, so items have to be removed before their nodes.
 */
#include "timeline/forms/CommandParameterTree.h"

#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/MainWindowServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// A node of the parameter tree: its row and the data the command gave it.
struct TVirtualNode {
    // Not owned here: the item belongs to the tree widget once AddChild has inserted it.
    QTreeWidgetItem* Item = nullptr;
    std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data;
};

namespace {

constexpr int cParameterNodeRole = Qt::UserRole + 1;

// A row whose texts the command gives whenever the view asks.
class TParameterTreeItem : public QTreeWidgetItem {
public:
    // The item keeps the bare node pointer, so the node must outlive it.
    TParameterTreeItem(TCommandParameterTreeView* Tree, TVirtualNode* Node) : FTree(Tree), FNode(Node) {
        // Without the editable flag the view would refuse to open an editor on the row.
        setFlags(flags() | Qt::ItemIsEditable);
    }
    QVariant data(int Column, int Role) const override {
        if (Role == Qt::DisplayRole) return FTree->CellText(FNode, Column);
        // Hands out the node behind a model index; the delegate and NodeOfItem rely on this role
        // to get back from view to node.
        if (Role == cParameterNodeRole) return QVariant::fromValue(static_cast<void*>(FNode));
        return QTreeWidgetItem::data(Column, Role);
    }
    // emitDataChanged is protected in QTreeWidgetItem; this opens it to the tree, so that a
    // repaint fetches the text from the command again.
    void Changed() { emitDataChanged(); }

private:
    TCommandParameterTreeView* FTree;
    TVirtualNode* FNode;
};

// Clamps first, then cuts off the fraction: 0.5 gives 127.5 and so 127, while 1.5 is clamped to
// 1.0 and gives 255. The clamp keeps the cast within the range of a byte.
uint8_t colorByte(float Component) { return uint8_t(std::trunc(std::clamp(Component, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Red goes into the lowest byte and alpha into the highest: r 1.0, g 0.5, b 0 and a 0 give
// 0x00007FFF.
uint32_t InTreeEditorColorValueToColor(const TInTreeEditorColorValue& C) {
    return uint32_t(colorByte(C.r)) | uint32_t(colorByte(C.g)) << 8 | uint32_t(colorByte(C.b)) << 16 |
           uint32_t(colorByte(C.a)) << 24;
}

// Reads the bytes in the same order as the packing above. Fractions lost there do not come back: a
// green of 0.5 was packed as 127 and returns as about 0.498.
TInTreeEditorColorValue InTreeEditorColorToColorValue(uint32_t Color) {
    return {float(Color & 0xFF) / 255.0f, float((Color >> 8) & 0xFF) / 255.0f, float((Color >> 16) & 0xFF) / 255.0f,
            float((Color >> 24) & 0xFF) / 255.0f};
}

// --- links ------------------------------------------------------------------------------------------

TQMXBasePropertyEditLink::TQMXBasePropertyEditLink(TCommandParameterTreeView* Tree, TVirtualNode* Node, int Column)
    : FTree(Tree), FNode(Node), FColumn(Column) {}

// Keeps the left, top and bottom of the given rectangle but stretches or cuts the right edge to
// the end of the column.
void TQMXBasePropertyEditLink::SetBounds(const QRect& R) {
    if (!FEdit || !FTree) return;
    QRect Bounds = R;
    if (FColumn >= 0 && FColumn < FTree->header()->count()) {
        const int Right = FTree->header()->sectionViewportPosition(FColumn) + FTree->header()->sectionSize(FColumn);
        // QRect counts its right edge as part of the rectangle, hence the minus 1: a column at 100
        // with width 80 ends at pixel 179.
        Bounds.setRight(Right - 1);
    }
    FEdit->setGeometry(Bounds);
}

// True means the key is used up; the delegate's event filter then keeps it from the editor and
// from Qt's own handling of Enter and Escape.
bool TQMXBasePropertyEditLink::EditKeyDown(int Key) {
    if (!FTree) return false;
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        FTree->EndEditNode();
        return true;
    }
    if (Key == Qt::Key_Escape) {
        FTree->CancelEditNode();
        return true;
    }
    return false;
}

// If the key press has already cancelled the edit, CancelEditNode finds no open editor and returns
// at once.
bool TQMXBasePropertyEditLink::EditKeyUp(int Key) {
    if (!FTree || Key != Qt::Key_Escape) return false;
    FTree->CancelEditNode();
    return true;
}

// Gives null unless the node is a parameter row with a command, so callers need only this one
// check before they use Data->Command.
TVirtualTreeNodeData_Command_InTreeEditor* TQMXCommand_InTreeEditorLink::CellCommandData() const {
    TVirtualTreeNodeData_Command_InTreeEditor* Data = FTree && FNode ? FTree->NodeData(FNode) : nullptr;
    // Rows below the command's own row (Level -1) are its parameters.
    return Data && Data->Level >= 0 && Data->Command ? Data : nullptr;
}

// The command creates the editor, whose constructor registers itself through SetEdit. Success
// therefore needs both a true answer and an edit widget; the colour dialog's constructor registers
// none, so on its own it leaves no in-place editor.
bool TQMXCommand_InTreeEditorLink::DoPrepareEdit() {
    if (FColumn < 0) return false;
    TVirtualTreeNodeData_Command_InTreeEditor* Data = CellCommandData();
    if (!Data) return false;
    TQMXCommand_InTreeEditorLink* Self = this;
    return Data->Command->InTreeEditor_InitEditorLink(Self, Data, true) && FEdit;
}

// --- undo bookkeeping ---------------------------------------------------------------------------------

TQMX_InTreeEditorLink_BaseObject::TQMX_InTreeEditorLink_BaseObject(TQMXCommand_InTreeEditorLink* EditorLink)
    : FEditorLink(EditorLink) {}

// Called before and after a write. The state before is stored once per editor, the state after
// only when the command's text has changed. With the text going from 10 to 12 to 15, the first
// change stores 10 as before and 12 as after; the second skips the before call and stores 15 as
// after.
bool TQMX_InTreeEditorLink_BaseObject::CheckUndoMerken(bool IsBeforeAction) {
    if (IsBeforeAction && FFirstUndoDone) return !FFirstUndoDone;
    FFirstUndoDone = true;
    TCommandParameterTreeView* Tree = FEditorLink ? FEditorLink->Tree() : nullptr;
    TVirtualTreeNodeData_Command_InTreeEditor* Data =
        Tree && FEditorLink->Node() ? Tree->NodeData(FEditorLink->Node()) : nullptr;
    TCustomCommand* Command = Data ? Data->Command : nullptr;
    // This cast is unchecked, so the command's manager has to be a TCommandListmanager; the
    // project below is checked at run time and may turn out null.
    auto* Manager = Command ? static_cast<TCommandListmanager*>(Command->ParentCommandListManager()) : nullptr;
    auto* Projekt = Manager ? dynamic_cast<TMehrSpurProjekt*>(Manager->ParentMehrSpurProjekt()) : nullptr;
    TUndo_Manager* Undo = Projekt ? Projekt->UndoManager() : nullptr;
    // Without an undo manager nothing is stored and the text is not remembered either.
    if (!Undo) return !FFirstUndoDone;
    TVSTGetCellTextEventArgs E;
    E.Node = FEditorLink->Node();
    E.NodeData = Data;
    E.Column = -1;
    Command->InTreeEditor_GetCellText(E);
    // The comparison ignores case, so a change of upper and lower case alone makes no undo step.
    if (!IsBeforeAction && E.CellText.compare(FEditContentMerkerBeforeAction, Qt::CaseInsensitive) == 0)
        return !FFirstUndoDone;
    // The text just stored becomes the reference for the next after call, so a repeated value is
    // not stored twice in a row.
    FEditContentMerkerBeforeAction = E.CellText;
    Undo->Merken(Command->ClassType().CommandName() + QLatin1Char('[') + E.CellText + QLatin1Char(']'), IsBeforeAction,
                 true, false);
    return !FFirstUndoDone;
}

// --- numeric editor -----------------------------------------------------------------------------------

TQMX_InTreeEditorLink_TMouseUpDownEdit::TQMX_InTreeEditorLink_TMouseUpDownEdit(TQMXCommand_InTreeEditorLink* EditorLink)
    : TMouseUpDownEdit(nullptr), FBaseObject(std::make_unique<TQMX_InTreeEditorLink_BaseObject>(EditorLink)) {
    // Has to stay hidden until EditorOpened shows it: EditChange takes changes of a hidden editor
    // for the initial value and drops them.
    hide();
    if (EditorLink) {
        if (EditorLink->Tree()) setParent(EditorLink->Tree()->viewport());
        // This registration is what DoPrepareEdit checks for and createEditor later fetches.
        EditorLink->SetEdit(this);
    }
    OnChange = [this](QObject*) { EditChange(); };
}

namespace {
// An in-place edit writes into the command under the exclusive command
// access: a frame reads the parameters under the shared one.
template <class TWrite>
void WriteIntoCommand(TCustomCommand* Command, TWrite&& Write) {
    // Held until the function returns, thus for the whole of Write. A command without a manager is
    // written without any access object.
    std::optional<TCommandAccess> Access;
    if (TCustomCommandListmanager* Manager = Command->ParentCommandListManager()) Access.emplace(Manager, true);
    Write();
}
}  // namespace

// The order matters: the undo text has to be read before the write and again after it, and the row
// is repainted last so that it shows the new value. Both undo calls run outside the exclusive
// access.
void TQMX_InTreeEditorLink_TMouseUpDownEdit::EditChange() {
    // The command puts the current value in while the editor is still
    // hidden: that is no change of the parameter.
    TQMXCommand_InTreeEditorLink* Link = EditorLink();
    if (isHidden() || !Link || !Link->Node()) return;
    TVirtualTreeNodeData_Command_InTreeEditor* Data = Link->CellCommandData();
    if (!Data) return;
    FBaseObject->CheckUndoMerken(true);
    TQMX_InTreeEditorLink_TMouseUpDownEdit* Self = this;
    WriteIntoCommand(Data->Command, [&] { Data->Command->InTreeEditor_MouseUpDownEdit_OnChange(Self, Data); });
    FBaseObject->CheckUndoMerken(false);
    if (Link->Tree()) Link->Tree()->InvalidateNode(Link->Node());
}

// --- colour editor ------------------------------------------------------------------------------------

QColorDialog* InTreeEditorColorDialog() {
    // A dialog provided by the main window takes precedence; the one below is created only when
    // there is none.
    if (QColorDialog* Program = CallOr(MainWindowServices().ProgramColorDialog, nullptr)) return Program;
    // The dialog is a child of the window active at its creation and dies with it. QPointer then
    // turns null and the next call creates a new one.
    static QPointer<QColorDialog> Dialog;
    if (!Dialog) {
        Dialog = new QColorDialog(QApplication::activeWindow());
        Dialog->setObjectName(QStringLiteral("InTreeEditorColorDialog"));
        Dialog->setWindowTitle(QStringLiteral("Color"));
        // Our own dialog reports every colour it shows while it is open.
        Dialog->setOption(QColorDialog::DontUseNativeDialog);
    }
    return Dialog;
}

TQMX_InTreeEditorLink_TColorDialog::TQMX_InTreeEditorLink_TColorDialog(TQMXCommand_InTreeEditorLink* EditorLink,
                                                                       const TInTreeEditorColorValue& Color)
    : FBaseObject(std::make_unique<TQMX_InTreeEditorLink_BaseObject>(EditorLink)), FColorValue(Color) {
    // Runs the modal dialog inside the constructor, so the object exists with its final result and
    // colour only after the user has closed the dialog.
    FResult = ExecColorDialog();
}

bool TQMX_InTreeEditorLink_TColorDialog::ExecColorDialog() {
    QColorDialog* Dialog = InTreeEditorColorDialog();
    const uint32_t Start = InTreeEditorColorValueToColor(FColorValue);
    // Unpacks red from the lowest byte and leaves out alpha: 0x000080FF becomes red 255, green
    // 128, blue 0.
    const QColor StartColor(int(Start & 0xFF), int((Start >> 8) & 0xFF), int((Start >> 16) & 0xFF));
    // Set before the signal is connected, otherwise showing the start colour would already count
    // as a change and make an undo entry.
    Dialog->setCurrentColor(StartColor);
    const QMetaObject::Connection Follow = QObject::connect(Dialog, &QColorDialog::currentColorChanged, Dialog,
                                                            [this](const QColor& C) { ColorChanged(C); });
    const bool Ok = Dialog->exec() == QDialog::Accepted;
    // The dialog outlives this object and is used again, while the connected lambda holds this;
    // left connected, it would call into a destroyed object.
    QObject::disconnect(Follow);
    // A cancelled dialog leaves the parameter at the colour it started with.
    if (!Ok && Dialog->currentColor() != StartColor) ColorChanged(StartColor);
    return Ok;
}

// Runs for each colour reported while the dialog is open, and once more to restore the start
// colour after a cancel, so the restored value also passes through the undo check.
void TQMX_InTreeEditorLink_TColorDialog::ColorChanged(const QColor& Current) {
    TQMXCommand_InTreeEditorLink* Link = EditorLink();
    if (!Link || !Link->Node()) return;
    TVirtualTreeNodeData_Command_InTreeEditor* Data = Link->CellCommandData();
    if (!Data) return;
    FBaseObject->CheckUndoMerken(true);
    // An ordinary colour value: its highest byte, the alpha, is 0.
    FColorValue = InTreeEditorColorToColorValue(uint32_t(Current.red()) | uint32_t(Current.green()) << 8 |
                                                uint32_t(Current.blue()) << 16);
    TQMX_InTreeEditorLink_TColorDialog* Self = this;
    WriteIntoCommand(Data->Command, [&] { Data->Command->InTreeEditor_ColorDialog_OnChange(Self, Data); });
    FBaseObject->CheckUndoMerken(false);
    if (Link->Tree()) Link->Tree()->InvalidateNode(Link->Node());
}

// --- delegate -----------------------------------------------------------------------------------------

TCommandParameterTreeDelegate::TCommandParameterTreeDelegate(TCommandParameterTreeView* Tree)
    : QStyledItemDelegate(Tree), FTree(Tree) {}

QWidget* TCommandParameterTreeDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                                     const QModelIndex& Index) const {
    // The node comes from the item's own role, so the delegate needs no lookup from index to node.
    auto* Node = static_cast<TVirtualNode*>(Index.data(cParameterNodeRole).value<void*>());
    auto Link = std::make_unique<TQMXCommand_InTreeEditorLink>(FTree, Node, Index.column());
    if (!Link->DoPrepareEdit()) {
        // The editor may exist although preparation failed, and nobody else has taken it over yet.
        // Deleting null does nothing; the link itself goes with its unique_ptr.
        delete Link->Edit();
        return nullptr;
    }
    QWidget* Editor = Link->Edit();
    Editor->setParent(Parent);
    // The link lives as long as its editor.
    Link->setParent(Editor);
    // Must happen before returning: the view next asks for the geometry, and updateEditorGeometry
    // finds the link only through the tree. The release leaves the link to its new parent, the
    // editor.
    FTree->EditorOpened(Editor, Link.release());
    return Editor;
}

void TCommandParameterTreeDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    // The command put the value in when it made the editor.
}

void TCommandParameterTreeDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Every change was written into the command as it was made.
}

void TCommandParameterTreeDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                                         const QModelIndex&) const {
    // Only the editor of the current link gets the column-wide bounds; another one takes the cell
    // rectangle as it is.
    if (TQMXCommand_InTreeEditorLink* Link = FTree->EditLink(); Link && Link->Edit() == Editor)
        Link->SetBounds(Option.rect);
    else
        Editor->setGeometry(Option.rect);
}

// Sees the editor's events before the editor does. Keys the link does not use, and other events
// such as loss of focus, go on to Qt's standard handling.
bool TCommandParameterTreeDelegate::eventFilter(QObject* Object, QEvent* Event) {
    TQMXCommand_InTreeEditorLink* Link = FTree->EditLink();
    if (Link && Object == Link->Edit()) {
        if (Event->type() == QEvent::KeyPress && Link->EditKeyDown(static_cast<QKeyEvent*>(Event)->key())) return true;
        if (Event->type() == QEvent::KeyRelease && Link->EditKeyUp(static_cast<QKeyEvent*>(Event)->key())) return true;
    }
    return QStyledItemDelegate::eventFilter(Object, Event);
}

// --- tree ---------------------------------------------------------------------------------------------

TCommandParameterTreeView::TCommandParameterTreeView(QWidget* Parent) : QTreeWidget(Parent) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    // A view does not own its delegate; passing the tree as parent makes it delete the delegate.
    setItemDelegate(new TCommandParameterTreeDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
}

TCommandParameterTreeView::~TCommandParameterTreeView() {
    // The rows refer to the nodes: they go first.
    clear();
}

// The order is needed: an open editor refers to a node, and the items point to nodes, so the edit
// is cancelled and the rows cleared before the nodes are destroyed. A null command leaves the tree
// empty.
void TCommandParameterTreeView::ShowCommand(TCustomCommand* Command) {
    if (IsEditing()) CancelEditNode();
    clear();
    FNodes.clear();
    FCommand = Command;
    if (Command) Command->InTreeEditor_AddToTree(this, nullptr);
    expandAll();
}

// Called by the command while it fills the tree; a null parent makes a top-level row. The returned
// pointer stays valid until the nodes are cleared, since growing the vector moves only the
// unique_ptrs and not the nodes themselves.
TVirtualNode* TCommandParameterTreeView::AddChild(TVirtualNode* Parent,
                                                  std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data) {
    auto Node = std::make_unique<TVirtualNode>();
    // Data is in place before the item is inserted, so a view that asks for the text during
    // insertion already gets an answer.
    Node->Data = std::move(Data);
    auto* Item = new TParameterTreeItem(this, Node.get());
    Node->Item = Item;
    if (Parent && Parent->Item)
        Parent->Item->addChild(Item);
    else
        addTopLevelItem(Item);
    FNodes.push_back(std::move(Node));
    return FNodes.back().get();
}

TVirtualNode* TCommandParameterTreeView::NodeOfItem(QTreeWidgetItem* Item) const {
    return Item ? static_cast<TVirtualNode*>(Item->data(0, cParameterNodeRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* TCommandParameterTreeView::ItemOfNode(TVirtualNode* Node) const { return Node ? Node->Item : nullptr; }

// A top-level item has no parent item, which NodeOfItem turns into null.
TVirtualNode* TCommandParameterTreeView::NodeParent(TVirtualNode* Node) {
    return Node && Node->Item ? NodeOfItem(Node->Item->parent()) : nullptr;
}

// Top-level rows have no parent item, so their position is looked up in the tree itself. The first
// row, at index 0, has no previous one and gives null.
TVirtualNode* TCommandParameterTreeView::PrevSibling(TVirtualNode* Node) {
    if (!Node || !Node->Item) return nullptr;
    QTreeWidgetItem* P = Node->Item->parent();
    const int I = P ? P->indexOfChild(Node->Item) : indexOfTopLevelItem(Node->Item);
    if (I <= 0) return nullptr;
    return NodeOfItem(P ? P->child(I - 1) : topLevelItem(I - 1));
}

TVirtualNode* TCommandParameterTreeView::NextSibling(TVirtualNode* Node) {
    if (!Node || !Node->Item) return nullptr;
    QTreeWidgetItem* P = Node->Item->parent();
    const int I = P ? P->indexOfChild(Node->Item) : indexOfTopLevelItem(Node->Item);
    const int N = P ? P->childCount() : topLevelItemCount();
    // With three rows, index 2 is the last: 2 + 1 reaches the count and the answer is null. A
    // negative index means the item was not found.
    if (I < 0 || I + 1 >= N) return nullptr;
    return NodeOfItem(P ? P->child(I + 1) : topLevelItem(I + 1));
}

void TCommandParameterTreeView::InvalidateNode(TVirtualNode* Node) {
    // The cast holds because AddChild creates the items as TParameterTreeItem; a node with another
    // kind of item must not be added.
    if (Node && Node->Item) static_cast<TParameterTreeItem*>(Node->Item)->Changed();
}

TVirtualTreeNodeData_Command_InTreeEditor* TCommandParameterTreeView::NodeData(TVirtualNode* Node) const {
    return Node ? Node->Data.get() : nullptr;
}

// No text is cached: the command fills the event record anew on each call, which is why a repaint
// suffices after a change. A node without data or command shows an empty cell.
QString TCommandParameterTreeView::CellText(TVirtualNode* Node, int Column) const {
    TVirtualTreeNodeData_Command_InTreeEditor* Data = NodeData(Node);
    if (!Data || !Data->Command) return QString();
    TVSTGetCellTextEventArgs E;
    E.Node = Node;
    E.NodeData = Data;
    E.Column = Column;
    Data->Command->InTreeEditor_GetCellText(E);
    return E.CellText;
}

// edit reports nothing back, so success is read from whether an editor is open afterwards.
bool TCommandParameterTreeView::EditNode(TVirtualNode* Node, int Column) {
    if (!Node || !Node->Item) return false;
    const QModelIndex Index = indexFromItem(Node->Item, Column);
    setCurrentIndex(Index);
    edit(Index);
    return IsEditing();
}

void TCommandParameterTreeView::EditorOpened(QWidget* Editor, TQMXCommand_InTreeEditorLink* Link) {
    // Both are set before the editor is shown, because from then on its changes count and
    // EditChange works through the link.
    FEditor = Editor;
    FLink = Link;
    Editor->show();
}

void TCommandParameterTreeView::EndEditNode() {
    QWidget* Editor = FEditor;
    if (!Editor) return;
    // Cleared before the calls below, so that a nested end or cancel, for example through a change
    // of focus, stops at the check above.
    FEditor = nullptr;
    // Passes through setModelData, which writes nothing: the values are already in the command.
    commitData(Editor);
    closeEditor(Editor, QAbstractItemDelegate::SubmitModelCache);
    setFocus();
}

// Qt also comes here by itself, for instance when the editor loses focus. The state is cleared
// only for the editor currently held, so closing another one does not disturb a running edit.
void TCommandParameterTreeView::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    if (Editor && Editor == FEditor) {
        FEditor = nullptr;
        FLink = nullptr;
    }
    QTreeWidget::closeEditor(Editor, Hint);
}

// Closes the editor without a commit. Values that EditChange has already written stay in the
// command; nothing is restored here.
void TCommandParameterTreeView::CancelEditNode() {
    QWidget* Editor = FEditor;
    if (!Editor) return;
    FEditor = nullptr;
    closeEditor(Editor, QAbstractItemDelegate::RevertModelCache);
    setFocus();
}
