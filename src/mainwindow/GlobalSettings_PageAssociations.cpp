/*
 * Turns the program's file-type table into a tree with check boxes, and a changed box into a link
 * or unlink through the registry manager. BuildTree makes one item per table entry and stores the
 * entry's index in it; EntryIndex checks that index before later code touches the table. A change
 * by hand passes through NodeChecked to LinkFileTypeNode, which writes the wanted state into the
 * shared table, hands the entry to the registry manager and has UpdateLinkTexts read the result
 * back. FBuilding and FCheckedRekursion keep the page's own changes to the items from being taken
 * for the operator's.
 */
#include "mainwindow/GlobalSettings_PageAssociations.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QMimeDatabase>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The order must match the header labels set in the constructor. The check box, the icon and the
// entry index all belong to colDescription.
enum TAssociationColumn { colDescription, colEnding, colLinkedTo, colContent };
constexpr int kEntryRole = Qt::UserRole + 1;

bool isLinkableEntry(const TFileTypeDescr& Entry) { return Entry.Attributes.Contains(ftaIsLinkable); }
bool isContainerEntry(const TFileTypeDescr& Entry) { return Entry.Attributes.Contains(ftaIsContainer); }

// The desktop's icon for a file with the type's ending.
QIcon associationTypeIcon(const QString& Ending) {
    static QMimeDatabase mimeDatabase;
    // MatchExtension goes by the name alone, so no such file has to exist. For ".png" the name
    // looked up is "dummy.png", which leads to the theme icon "image-png" or, where the theme
    // lacks it, "image-x-generic".
    const QMimeType mime =
        mimeDatabase.mimeTypeForFile(QStringLiteral("dummy") + Ending, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    return icon;
}

}  // namespace

TGlobalSettingsPage_Associations::TGlobalSettingsPage_Associations(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("GlobalSettingsPage_Associations"));
    auto* group = new QGroupBox(QStringLiteral(" Select file-types to associate"), this);
    VirtualStringTree_LinkedFileTypes = new QTreeWidget(group);
    VirtualStringTree_LinkedFileTypes->setObjectName(QStringLiteral("VirtualStringTree_LinkedFileTypes"));
    VirtualStringTree_LinkedFileTypes->setColumnCount(4);
    VirtualStringTree_LinkedFileTypes->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Ending"),
                                                        QStringLiteral("Linked to"), QStringLiteral("Content")});
    VirtualStringTree_LinkedFileTypes->setColumnWidth(colDescription, 200);
    VirtualStringTree_LinkedFileTypes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree_LinkedFileTypes->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree_LinkedFileTypes->setAllColumnsShowFocus(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(VirtualStringTree_LinkedFileTypes);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    // The signal also fires for changed texts and icons; the boxes are in the first column, so
    // changes in the others are dropped here.
    connect(VirtualStringTree_LinkedFileTypes, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* Node, int Column) {
                if (Column == colDescription) NodeChecked(Node);
            });
}

// An item without a stored index fails the conversion and gives -1, as does an index beyond the
// table, so a result of 0 or more can be used on FileTypeTable directly.
int TGlobalSettingsPage_Associations::EntryIndex(const QTreeWidgetItem* Node) {
    if (!Node) return -1;
    bool ok = false;
    const int index = Node->data(colDescription, kEntryRole).toInt(&ok);
    return ok && index >= 0 && size_t(index) < FileTypeTable.size() ? index : -1;
}

void TGlobalSettingsPage_Associations::BuildTree() {
    CreateGlobalRegistryManager();
    TGlobalRegistryManager* registry = GlobalRegistryManager;
    QTreeWidget* tree = VirtualStringTree_LinkedFileTypes;
    FBuilding = true;
    tree->clear();
    int level = 0;
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* last = nullptr;
    try {
        for (size_t i = 0; i < FileTypeTable.size(); ++i) {
            const TFileTypeDescr& entry = FileTypeTable[i];
            // The flat table gets its tree shape from changes of Treelevel: a deeper entry goes
            // under the item made just before it, a shallower one returns to the parent's own
            // parent. With levels 0, 1, 1, 0 the second and third items go under the first, and
            // the fourth is at the top again.
            if (entry.Treelevel > level) {
                level = entry.Treelevel;
                parent = last;
            } else if (entry.Treelevel < level) {
                level = entry.Treelevel;
                parent = parent ? parent->parent() : nullptr;
            }
            auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            node->setData(colDescription, kEntryRole, int(i));
            node->setText(colDescription, entry.Descr);
            node->setText(colEnding, entry.Ending);
            node->setIcon(colDescription, associationTypeIcon(entry.Ending));
            if (isLinkableEntry(entry)) {
                // A linkable group shows its members' states: checked, unchecked or mixed.
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                // A group is not looked up and starts unchecked. It has no members yet at this
                // point, so setting its state cannot spread to them; later its box follows theirs.
                const bool linked = !isContainerEntry(entry) && registry && registry->IsLinkedToApplication(entry);
                node->setCheckState(colDescription, linked ? Qt::Checked : Qt::Unchecked);
                UpdateLinkTexts(node);
            } else {
                node->setFlags(node->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate));
            }
            last = node;
        }
    } catch (const std::exception& E) {
        // The tree keeps what was built so far.
        GlobalApplicationHintText(QStringLiteral("Building the file-type tree stopped: ") + QString::fromUtf8(E.what()),
                                  true, QStringLiteral("Global settings"));
    }
    tree->expandAll();
    FBuilding = false;
    FTreeBuilt = true;
}

// Shows what the registry manager finds now, not what the check box asks for.
void TGlobalSettingsPage_Associations::UpdateLinkTexts(QTreeWidgetItem* Node) {
    const int index = EntryIndex(Node);
    TGlobalRegistryManager* registry = GlobalRegistryManager;
    if (index < 0 || !registry) return;
    const TFileTypeDescr& entry = FileTypeTable[size_t(index)];
    // The answer is dropped on purpose: the call is made for the two strings that the manager
    // keeps from it, which are read below.
    registry->IsLinkedToApplication(entry);
    const QString progID = registry->IsLinkedToApplication_ReadStringValue;
    // The old value is restored rather than cleared, because BuildTree calls this in the middle of
    // its own run and still needs the flag set.
    const bool wasBuilding = FBuilding;
    FBuilding = true;
    Node->setText(colLinkedTo, progID.isEmpty() ? QString() : AssociationDesktopFileID(progID));
    Node->setText(colContent, registry->IsLinkedToApplication_ReadStringValue_OutReaded);
    FBuilding = wasBuilding;
}

void TGlobalSettingsPage_Associations::NodeChecked(QTreeWidgetItem* Node) {
    // Only the operator's changes on the visible page link anything.
    if (FBuilding || FCheckedRekursion || !isVisible()) return;
    FCheckedRekursion = true;
    LinkFileTypeNode(Node);
    FCheckedRekursion = false;
}

void TGlobalSettingsPage_Associations::LinkFileTypeNode(QTreeWidgetItem* Node) {
    const int index = EntryIndex(Node);
    if (index < 0) return;
    TFileTypeDescr& entry = FileTypeTable[size_t(index)];
    if (isLinkableEntry(entry) && !isContainerEntry(entry)) {
        // The wish goes into the table entry first, as the entry is all that LinkToApplication
        // receives; the same call serves linking and unlinking.
        entry.LinkedToApplication = Node->checkState(colDescription) == Qt::Checked;
        CreateGlobalRegistryManager();
        if (GlobalRegistryManager) GlobalRegistryManager->LinkToApplication(entry);
        UpdateLinkTexts(Node);
    }
    FNeeds_Update_Associations = true;
}

void TGlobalSettingsPage_Associations::LinkFileTypes(bool SelectedOnly) {
    // The nodes are gathered before the first one is linked, so changes to the items during the
    // work cannot alter which ones are handled. NodeChecked is bypassed, so this also works while
    // the page is hidden.
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(VirtualStringTree_LinkedFileTypes); *it; ++it)
        if (!SelectedOnly || (*it)->isSelected()) nodes << *it;
    for (QTreeWidgetItem* node : nodes) LinkFileTypeNode(node);
}
