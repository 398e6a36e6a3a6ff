#pragma once
// The parameter tree of a command: the command at the top and its parameters
// below it, each row's text asked of the command. A parameter cell is edited
// in place: the tree's delegate makes a link for the cell, the link asks the
// command for the cell's editor (a numeric mouse up/down edit in the cell, or
// the program's colour dialog), and every change is written into the command
// at once between undo steps named after the command class and the cell text.
// Main thread only.

#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CustomCommand.h"
#include "services/CommandEditorServices.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <memory>

class TCommandParameterTreeView;
class QColorDialog;

// A colour value with red in the lowest byte, then green and blue, alpha in
// the highest byte (each the component times 255, truncated), and back.
uint32_t InTreeEditorColorValueToColor(const TInTreeEditorColorValue& C);
TInTreeEditorColorValue InTreeEditorColorToColorValue(uint32_t Color);

// The link of one edited cell: the tree, the node, its column and the editor
// control. It lives as long as its editor (or, without one, only while the
// edit is prepared).
class TQMXBasePropertyEditLink : public QObject {
public:
    TQMXBasePropertyEditLink(TCommandParameterTreeView* Tree, TVirtualNode* Node, int Column);

    TCommandParameterTreeView* Tree() const { return FTree; }
    TVirtualNode* Node() const { return FNode; }
    int Column() const { return FColumn; }
    QWidget* Edit() const { return FEdit; }
    void SetEdit(QWidget* Value) { FEdit = Value; }
    // The editor's bounds: R, reaching to the right end of the link's column.
    void SetBounds(const QRect& R);
    // Enter ends the edit, Escape cancels it; true when the key was used.
    bool EditKeyDown(int Key);
    bool EditKeyUp(int Key);

protected:
    TCommandParameterTreeView* FTree;
    TVirtualNode* FNode;
    int FColumn;
    QPointer<QWidget> FEdit;
};

class TQMXCommand_InTreeEditorLink : public TQMXBasePropertyEditLink {
public:
    using TQMXBasePropertyEditLink::TQMXBasePropertyEditLink;
    // Asks the cell's command for its editor; false when the tree shall not
    // enter editing (no column, no parameter row, or an editor that did its
    // work at once, as the colour dialog).
    bool DoPrepareEdit();
    // The node's data when it is a parameter row of a command, else null.
    TVirtualTreeNodeData_Command_InTreeEditor* CellCommandData() const;
};

// The undo bookkeeping of one editor: a before step ahead of its first
// change, an after step behind each change that altered the cell's text.
class TQMX_InTreeEditorLink_BaseObject {
public:
    explicit TQMX_InTreeEditorLink_BaseObject(TQMXCommand_InTreeEditorLink* EditorLink);
    virtual ~TQMX_InTreeEditorLink_BaseObject() = default;
    TQMXCommand_InTreeEditorLink* EditorLink() const { return FEditorLink; }
    bool CheckUndoMerken(bool IsBeforeAction);

private:
    TQMXCommand_InTreeEditorLink* FEditorLink;
    bool FFirstUndoDone = false;
    QString FEditContentMerkerBeforeAction;
};

// The numeric cell editor: every change of its text is written into the
// command while the edit is open.
class TQMX_InTreeEditorLink_TMouseUpDownEdit : public TMouseUpDownEdit {
public:
    explicit TQMX_InTreeEditorLink_TMouseUpDownEdit(TQMXCommand_InTreeEditorLink* EditorLink);
    TQMXCommand_InTreeEditorLink* EditorLink() const { return FBaseObject->EditorLink(); }

private:
    void EditChange();
    std::unique_ptr<TQMX_InTreeEditorLink_BaseObject> FBaseObject;
};

// The colour editor: runs the program's colour dialog in its constructor;
// every colour the dialog shows is written into the command, and a cancelled
// dialog writes the starting colour back.
class TQMX_InTreeEditorLink_TColorDialog {
public:
    TQMX_InTreeEditorLink_TColorDialog(TQMXCommand_InTreeEditorLink* EditorLink, const TInTreeEditorColorValue& Color);
    virtual ~TQMX_InTreeEditorLink_TColorDialog() = default;
    TQMXCommand_InTreeEditorLink* EditorLink() const { return FBaseObject->EditorLink(); }
    const TInTreeEditorColorValue& ColorValue() const { return FColorValue; }
    // The dialog's answer: true on OK.
    bool Result() const { return FResult; }

private:
    bool ExecColorDialog();
    void ColorChanged(const QColor& Current);
    std::unique_ptr<TQMX_InTreeEditorLink_BaseObject> FBaseObject;
    TInTreeEditorColorValue FColorValue;
    bool FResult = false;
};

// The program's colour dialog (the main window's while there is one; else
// one of the tree's own, made on first use).
QColorDialog* InTreeEditorColorDialog();

// Makes a link for each cell the user starts to edit.
class TCommandParameterTreeDelegate : public QStyledItemDelegate {
public:
    explicit TCommandParameterTreeDelegate(TCommandParameterTreeView* Tree);
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override;

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override;

private:
    TCommandParameterTreeView* FTree;
};

class TCommandParameterTreeView : public QTreeWidget, public TCommandParameterTree {
public:
    explicit TCommandParameterTreeView(QWidget* Parent = nullptr);
    ~TCommandParameterTreeView() override;

    // Shows Command's parameter rows (null: an empty tree).
    void ShowCommand(TCustomCommand* Command);
    TCustomCommand* Command() const { return FCommand; }

    TVirtualNode* AddChild(TVirtualNode* Parent,
                           std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data) override;
    TVirtualNode* NodeParent(TVirtualNode* Node) override;
    TVirtualNode* PrevSibling(TVirtualNode* Node) override;
    TVirtualNode* NextSibling(TVirtualNode* Node) override;
    void InvalidateNode(TVirtualNode* Node) override;

    TVirtualTreeNodeData_Command_InTreeEditor* NodeData(TVirtualNode* Node) const;
    TVirtualNode* NodeOfItem(QTreeWidgetItem* Item) const;
    QTreeWidgetItem* ItemOfNode(TVirtualNode* Node) const;
    // The text the node's command gives for a column (-1: the row's value).
    QString CellText(TVirtualNode* Node, int Column) const;

    // Starts editing a cell; true when an editor opened.
    bool EditNode(TVirtualNode* Node, int Column);
    bool IsEditing() const { return !FEditor.isNull(); }
    QWidget* Editor() const { return FEditor; }
    TQMXCommand_InTreeEditorLink* EditLink() const { return FLink; }
    // Ends editing (Enter) or cancels it (Escape).
    void EndEditNode();
    void CancelEditNode();

protected:
    // Also when the view closes the editor itself (its focus went elsewhere):
    // the edit is over at once.
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;

private:
    friend class TCommandParameterTreeDelegate;
    void EditorOpened(QWidget* Editor, TQMXCommand_InTreeEditorLink* Link);

    TCustomCommand* FCommand = nullptr;
    std::vector<std::unique_ptr<TVirtualNode>> FNodes;
    QPointer<QWidget> FEditor;
    QPointer<TQMXCommand_InTreeEditorLink> FLink;
};
