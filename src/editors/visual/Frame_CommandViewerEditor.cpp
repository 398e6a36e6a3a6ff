/*
 * Shows one command's parameters in a tree and lets the command take part in painting its cells.
 * Initialize hands the command to the tree, which supplies the node data that the delegate and the
 * click handler look up again from the clicked or painted item. A click passes the editable test,
 * ends a running edit and starts a new one; the delegate repeats the same test before it creates
 * an editor. Expansion state decides the row height, so opening or closing a row triggers a new
 * layout.
 */
#include "editors/visual/Frame_CommandViewerEditor.h"

#include "project/CustomCommand.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Asks the row's command before, while and after a cell is painted, and
// opens editors only for editable rows.
class TCommandViewerDelegate : public TCommandParameterTreeDelegate {
public:
    TCommandViewerDelegate(TCommandViewerTree* Tree, TFrame_ZEL_CommandViewerEditor* Frame)
        : TCommandParameterTreeDelegate(Tree), FTree(Tree), FFrame(Frame) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        // The test is repeated here because the view can ask for an editor without going through
        // NodeClick; returning null means that no editor opens.
        if (!TFrame_ZEL_CommandViewerEditor::NodeIsEditable(NodeData(Index))) return nullptr;
        return TCommandParameterTreeDelegate::createEditor(Parent, Option, Index);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TVirtualNode* node = FTree->NodeOfItem(FTree->itemFromIndex(Index));
        TVirtualTreeNodeData_Command_InTreeEditor* data = FTree->NodeData(node);
        TCustomCommand* command = data ? data->Command : nullptr;
        // Rows without data or without a command get the plain painting, since there is nobody to
        // ask.
        if (!command) {
            TCommandParameterTreeDelegate::paint(Painter, Option, Index);
            return;
        }
        const int column = Index.column();
        QString caption = FFrame->windowTitle();
        // Each call into the command is wrapped in its own save and restore, so a pen, font or
        // clip it sets cannot leak into the base painting or the next call.
        Painter->save();
        command->InTreeEditor_BeforeCellPaint(data, FTree, *Painter, node, column, caption, Option.rect);
        Painter->restore();
        TCommandParameterTreeDelegate::paint(Painter, Option, Index);
        QString text = Index.data(Qt::DisplayRole).toString();
        QRect textRect = Option.rect;
        // Widens the text area to the left by one row height while the right edge stays: a cell
        // starting at 100 with height 20 gives a text area starting at 80.
        textRect.setLeft(textRect.left() - textRect.height());
        Painter->save();
        command->InTreeEditor_PaintText(data, FTree, *Painter, node, column, text, textRect, true);
        Painter->restore();
        QRect cellRect = Option.rect;
        Painter->save();
        command->InTreeEditor_AfterCellPaint(data, FTree, *Painter, node, column, cellRect);
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = TCommandParameterTreeDelegate::sizeHint(Option, Index);
        // Qt keeps the expansion on the first column's index, so the other cells of the row must
        // ask through that sibling to arrive at the same height.
        if (FTree->isExpanded(Index.siblingAtColumn(0)))
            size.setHeight(TFrame_ZEL_CommandViewerEditor::cExpandedRowHeight);
        return size;
    }

private:
    TVirtualTreeNodeData_Command_InTreeEditor* NodeData(const QModelIndex& Index) const {
        return FTree->NodeData(FTree->NodeOfItem(FTree->itemFromIndex(Index)));
    }

    TCommandViewerTree* FTree;
    TFrame_ZEL_CommandViewerEditor* FFrame;
};

}  // namespace

TCommandViewerTree::TCommandViewerTree(TFrame_ZEL_CommandViewerEditor* Frame) : TCommandParameterTreeView(Frame) {
    setObjectName(QStringLiteral("VirtualStringTree1"));
    setColumnCount(TFrame_ZEL_CommandViewerEditor::cColumnCount);
    setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                     QStringLiteral("4")});
    header()->setVisible(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With uniform heights the view would measure one row and use its height for the rest, and
    // expanded rows could not differ.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegate(new TCommandViewerDelegate(this, Frame));
    // A row grows or shrinks with its expansion: the rows are measured again
    // once the expansion is done.
    connect(this, &QTreeView::expanded, this, [this] { scheduleDelayedItemsLayout(); });
    connect(this, &QTreeView::collapsed, this, [this] { scheduleDelayedItemsLayout(); });
}

void TCommandViewerTree::wheelEvent(QWheelEvent* Event) {
    // The raw wheel delta in pixels: up scrolls towards the top.
    QScrollBar* bar = verticalScrollBar();
    // Example: a usual wheel notch up gives a delta of 120, so a bar at 300 moves to 180; setValue
    // clamps at both ends.
    bar->setValue(bar->value() - Event->angleDelta().y());
    Event->accept();
}

TFrame_ZEL_CommandViewerEditor::TFrame_ZEL_CommandViewerEditor(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_ZEL_CommandViewerEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    VirtualStringTree1 = new TCommandViewerTree(this);
    layout->addWidget(VirtualStringTree1);
    connect(VirtualStringTree1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item, int Column) { NodeClick(Item, Column); });
}

// Accepts null, so callers can pass the result of a node lookup unchecked.
bool TFrame_ZEL_CommandViewerEditor::NodeIsEditable(const TVirtualTreeNodeData_Command_InTreeEditor* Data) {
    return Data && Data->Command && Data->Level > 0;
}

TCustomCommand* TFrame_ZEL_CommandViewerEditor::Command() const { return VirtualStringTree1->Command(); }

void TFrame_ZEL_CommandViewerEditor::Initialize(TCustomCommand* aCommand) {
    VirtualStringTree1->setUpdatesEnabled(false);
    VirtualStringTree1->ShowCommand(aCommand);
    VirtualStringTree1->collapseAll();
    // An empty tree has no first item, hence the test. Collapsing first leaves the command's own
    // row as the one opened here.
    if (QTreeWidgetItem* first = VirtualStringTree1->topLevelItem(0)) first->setExpanded(true);
    VirtualStringTree1->setUpdatesEnabled(true);
}

void TFrame_ZEL_CommandViewerEditor::NodeClick(QTreeWidgetItem* Item, int Column) {
    TVirtualNode* node = VirtualStringTree1->NodeOfItem(Item);
    if (!NodeIsEditable(VirtualStringTree1->NodeData(node))) return;
    // The old edit ends before the next one starts. A click on a row that is not editable has
    // returned by now and leaves a running edit alone.
    if (VirtualStringTree1->IsEditing()) VirtualStringTree1->EndEditNode();
    VirtualStringTree1->EditNode(node, Column);
}
