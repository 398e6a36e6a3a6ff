#pragma once
// The command viewer frame: one command's parameters as a tree, edited in
// place. The frame knows nothing about parameters: the command fills the tree
// and answers for every cell (texts, painting, the in-cell editors) through
// its parameter-tree operations. Editor forms embed it on a page of their
// own. Main thread only.

#include "timeline/forms/CommandParameterTree.h"

#include <QWidget>

class TCustomCommand;
class TFrame_ZEL_CommandViewerEditor;

// The tree of the frame: rows scroll by pixels, the wheel moves the view by
// its raw delta.
class TCommandViewerTree : public TCommandParameterTreeView {
public:
    explicit TCommandViewerTree(TFrame_ZEL_CommandViewerEditor* Frame);

protected:
    void wheelEvent(QWheelEvent* Event) override;
};

class TFrame_ZEL_CommandViewerEditor : public QWidget {
public:
    explicit TFrame_ZEL_CommandViewerEditor(QWidget* Parent = nullptr);

    // Fills the tree from aCommand (null: an empty tree) and opens the
    // command's own row.
    void Initialize(TCustomCommand* aCommand);
    TCustomCommand* Command() const;

    // Editing is offered for rows below the first level of the command.
    static bool NodeIsEditable(const TVirtualTreeNodeData_Command_InTreeEditor* Data);
    // The height of an expanded row.
    static constexpr int cExpandedRowHeight = 40;
    // Columns: the parameter's name and up to four values.
    static constexpr int cColumnCount = 5;

    TCommandViewerTree* VirtualStringTree1 = nullptr;

private:
    void NodeClick(QTreeWidgetItem* Item, int Column);
};
